// Where the main window stands: its size and position are kept in the program's settings file
// (section "Window", key "Geometry", Qt's saved-geometry form) when the program ends, and the
// next start puts the window back there. Without a saved place, or with one that no longer fits
// (a damaged value, a smaller screen), the window starts at 800 x 600 or, where the screen is
// smaller than that, at most four fifths of the screen, centred on it.
#pragma once

class QSettings;
class QWidget;

// Sizes and places a top-level window that is not shown yet.
void RestoreWindowPlace(QSettings* settings, QWidget* window);
// Keeps the window's place for the next start.
void SaveWindowPlace(QSettings* settings, const QWidget* window);
