// The images the view draws over its scene (gl/view_overlay.h), painted with Qt: one line of
// text in the middle (the empty window's hint, the name of the file being read) and the list of
// keys and mouse actions (key_help.h) in the upper left corner.
#pragma once
#include <QSize>
#include <QString>
#include <vector>

#include "gl/view_overlay.h"

// For a view of `pixels` device pixels at `ratio` device pixels a unit: the line (none when
// empty) and, with `keyHelp`, the list of keys.
std::vector<OverlayImage> ViewOverlays(QSize pixels, qreal ratio, const QString& line,
                                       bool keyHelp);
