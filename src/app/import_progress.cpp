/*
 * Shows how far a slow import is, driven by the import's own reports. The constructor starts the
 * clock and registers stepHook with this object, and each report then reaches Step, which creates
 * the dialog once the delay has passed. An import that sends no reports gets no dialog.
 */
#include "app/import_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include "import/import_scene.h"

namespace {

// The shortest import that gets a dialog, in milliseconds.
constexpr qint64 kShowAfter = 500;

void stepHook(void* argument, long position, long size) {
  static_cast<ImportProgressWindow*>(argument)->Step(position, size);
}

}  // namespace

ImportProgressWindow::ImportProgressWindow(QWidget* parent, const QString& fileName)
    : parent_(parent), fileName_(fileName) {
  clock_.start();
  SetImportProgress(stepHook, this);
}

// The hook holds a bare pointer to this object, so it is withdrawn here, before the members are
// destroyed.
ImportProgressWindow::~ImportProgressWindow() { SetImportProgress(nullptr, nullptr); }

void ImportProgressWindow::Step(long position, long size) {
  if (size <= 0) return;
  if (dialog_ == nullptr) {
    if (clock_.elapsed() < kShowAfter) return;
    dialog_ = std::make_unique<QProgressDialog>(
        QCoreApplication::translate("Scenora", "Reading %1").arg(fileName_), QString(), 0, 1000,
        parent_);
    dialog_->setWindowTitle(QCoreApplication::applicationName());
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setCancelButton(nullptr);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    // With auto reset on, reaching 1000 would reset the bar.
    dialog_->setAutoReset(false);
    dialog_->show();
  }
  // Computed in double so that 1000 * position cannot overflow a long.
  dialog_->setValue(int(std::min(1000.0, 1000.0 * double(position) / double(size))));
  // The import runs on this thread: let the dialog paint, but take no input meanwhile.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
