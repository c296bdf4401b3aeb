/*
 * Formats the missing names and shows them in a box, tracked by currentNotice so that the next
 * call can close it.
 */
#include "app/missing_textures_notice.h"

#include <QMessageBox>
#include <QPointer>

namespace {
constexpr std::size_t kNamesShown = 30;
// Becomes null when the box deletes itself, so a notice the user has closed is not touched again.
QPointer<QMessageBox> currentNotice;
}  // namespace

QString MissingTexturesText(const std::vector<std::string>& names) {
  QString text = names.size() == 1 ? QStringLiteral("A texture of this scene is not found:")
                                   : QStringLiteral("%1 textures of this scene are not found:")
                                         .arg(static_cast<qulonglong>(names.size()));
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    text += '\n' + QString::fromStdString(names[i]);
  }
  // With 32 names, 30 are listed and this adds "and 2 more"; exactly 30 add nothing.
  if (names.size() > kNamesShown) {
    text +=
        QStringLiteral("\nand %1 more").arg(static_cast<qulonglong>(names.size() - kNamesShown));
  }
  return text;
}

QMessageBox* ShowMissingTexturesNotice(QWidget* parent, const std::vector<std::string>& names) {
  // Comes before the empty check, so a scene with nothing missing still clears the old notice.
  if (currentNotice) currentNotice->close();
  if (names.empty()) return nullptr;
  QMessageBox* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Scenora"),
                                     MissingTexturesText(names), QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
  currentNotice = box;
  return box;
}
