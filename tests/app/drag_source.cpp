// A small window that drags a file the way a file manager does: pressing the mouse button in it
// starts a drag of the URL given on the command line (already percent-encoded, so any bytes of
// a file name pass unchanged), offering to copy, move or link it and proposing a move, as a file
// manager does between folders of one disk. It prints the action the drop target answered
// ("copy", "move", "link", "none") and ends. The window test moves the real pointer with xdotool
// from here to the scene. Usage: drag_source FILE_URL
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {
class DragSource : public QWidget {
 public:
  explicit DragSource(const QUrl& url) : url_(url) {
    setWindowTitle("Scenora drag source");
    resize(160, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls({url_});
    drag->setMimeData(mime);
    const Qt::DropAction action =
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    std::printf("%s\n", action == Qt::CopyAction   ? "copy"
                        : action == Qt::MoveAction ? "move"
                        : action == Qt::LinkAction ? "link"
                                                   : "none");
    std::fflush(stdout);
    QApplication::quit();
  }

 private:
  QUrl url_;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: drag_source FILE_URL\n");
    return 2;
  }
  DragSource source(QUrl::fromEncoded(argv[1]));
  source.show();
  return app.exec();
}
