/*
 * Turns two lists of texture problems into one text and shows it in a message box that leaves the
 * window usable. Building the text touches no widget; showing it relies on one file-wide pointer,
 * through which each call closes the box of the call before.
 */
#include "app/missing_textures_notice.h"

#include <QMessageBox>
#include <QPointer>

namespace {
constexpr std::size_t kNamesShown = 30;
// The box deletes itself when closed, so a plain pointer would dangle once the user dismisses it;
// QPointer becomes null instead.
QPointer<QMessageBox> currentNotice;

// One section of the notice: its heading for one name or for `count`, then the lines.
void appendSection(QString* text, const QString& one, const QString& many,
                   const std::vector<QString>& lines) {
  if (lines.empty()) return;
  // Starts the second heading on its own line when the first section wrote something.
  if (!text->isEmpty()) *text += '\n';
  *text += lines.size() == 1 ? one : many.arg(static_cast<qulonglong>(lines.size()));
  // With 32 lines the heading counts 32, this loop adds 30 and the ending reads "and 2 more";
  // exactly 30 get no ending.
  for (std::size_t i = 0; i < lines.size() && i < kNamesShown; ++i) *text += '\n' + lines[i];
  if (lines.size() > kNamesShown) {
    *text +=
        QStringLiteral("\nand %1 more").arg(static_cast<qulonglong>(lines.size() - kNamesShown));
  }
}
}  // namespace

QString MissingTexturesText(const std::vector<std::string>& names,
                            const std::vector<UnreadableTexture>& unreadable) {
  std::vector<QString> missingLines, unreadableLines;
  for (const std::string& name : names) missingLines.push_back(QString::fromStdString(name));
  for (const UnreadableTexture& t : unreadable) {
    unreadableLines.push_back(QString::fromStdString(t.name + ": " + t.reason));
  }
  QString text;
  appendSection(&text, QStringLiteral("A texture of this scene is not found:"),
                QStringLiteral("%1 textures of this scene are not found:"), missingLines);
  appendSection(&text, QStringLiteral("A texture of this scene cannot be read:"),
                QStringLiteral("%1 textures of this scene cannot be read:"), unreadableLines);
  return text;
}

QMessageBox* ShowMissingTexturesNotice(QWidget* parent, const std::vector<std::string>& names,
                                       const std::vector<UnreadableTexture>& unreadable) {
  // Comes before the empty test, so a scene without problems also clears the old notice.
  if (currentNotice) currentNotice->close();
  if (names.empty() && unreadable.empty()) return nullptr;
  QMessageBox* box =
      new QMessageBox(QMessageBox::Information, QStringLiteral("Scenora"),
                      MissingTexturesText(names, unreadable), QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Must precede show(): Qt applies a modality change only to a hidden window.
  box->setWindowModality(Qt::NonModal);
  box->show();
  currentNotice = box;
  return box;
}
