#include "app/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QWidget>

namespace {
const char* const kGeometryKey = "Window/Geometry";

void placeByDefault(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QSize size = QSize(800, 600).boundedTo(available.size() * 4 / 5);
  window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
}

// Qt moves a restored window onto a screen; it is kept only where it also fits on that screen
// (the screen may be smaller or more scaled than when the place was saved).
bool fitsItsScreen(const QWidget* window) {
  const QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
  if (!screen) return false;
  const QSize room = screen->availableGeometry().size();
  return window->width() <= room.width() && window->height() <= room.height();
}
}  // namespace

void RestoreWindowPlace(QSettings* settings, QWidget* window) {
  const QByteArray saved = settings ? settings->value(kGeometryKey).toByteArray() : QByteArray();
  if (saved.isEmpty() || !window->restoreGeometry(saved) || !fitsItsScreen(window))
    placeByDefault(window);
}

void SaveWindowPlace(QSettings* settings, const QWidget* window) {
  if (!settings || !window) return;
  settings->setValue(kGeometryKey, window->saveGeometry());
  settings->sync();
}
