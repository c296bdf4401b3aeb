#include "app/view_overlays.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "app/key_help.h"

namespace {

constexpr int kMargin = 10;   // units between a panel's edge and its text
constexpr int kGap = 12;      // between the keys and their meaning
constexpr int kDistance = 8;  // between the list and the view's edges

// A dark, half transparent panel, so that the text reads over any scene.
QImage panel(QSize units, qreal ratio) {
  QImage image(units * ratio, QImage::Format_RGBA8888);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 20, 24, 200));
  p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(units)), 6, 6);
  return image;
}

// The image at (x, y) device pixels from the view's lower left, rows turned bottom first.
OverlayImage toOverlay(const QImage& image, int x, int y) {
  OverlayImage overlay;
  const QImage rows = image.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
  overlay.x = x;
  overlay.y = y;
  overlay.width = rows.width();
  overlay.height = rows.height();
  overlay.rgba.resize(size_t(rows.width()) * size_t(rows.height()) * 4);
  for (int row = 0; row < rows.height(); ++row)
    std::copy_n(rows.constScanLine(row), size_t(rows.width()) * 4,
                overlay.rgba.data() + size_t(row) * size_t(rows.width()) * 4);
  return overlay;
}

// The line in the middle of the view, or at its foot where the list of keys takes the middle.
OverlayImage lineOverlay(QSize pixels, qreal ratio, const QString& line, bool atFoot) {
  const QFont font = QGuiApplication::font();
  const QFontMetrics metrics(font);
  const QSize units(metrics.horizontalAdvance(line) + 2 * kMargin, metrics.height() + kMargin);
  QImage image = panel(units, ratio);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(QColor(230, 230, 230));
  p.drawText(QRect(QPoint(0, 0), units), Qt::AlignCenter, line);
  p.end();
  const QSize size = image.size();
  return toOverlay(
      image, qMax(0, (pixels.width() - size.width()) / 2),
      atFoot ? qRound(kDistance * ratio) : qMax(0, (pixels.height() - size.height()) / 2));
}

OverlayImage keyHelpOverlay(QSize pixels, qreal ratio) {
  QFont font = QGuiApplication::font();
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics metrics(font), boldMetrics(bold);
  const int line = metrics.height();
  const int heading = boldMetrics.height() + 2;
  // The groups run down a column while they fit the view's height, then start the next one.
  struct Column {
    int first = 0, end = 0, keysWidth = 0, meaningWidth = 0, height = 0;
  };
  const std::vector<KeyHelpRow>& rows = KeyHelpRows();
  const int room = qMax(line * 4, qRound(pixels.height() / ratio) - 2 * kDistance - 2 * kMargin);
  std::vector<Column> columns(1);
  for (int i = 0; i < int(rows.size());) {
    int end = i + 1;
    while (end < int(rows.size()) && rows[size_t(end)].group[0] == '\0') ++end;
    const int groupHeight = heading + (end - i) * line;
    if (columns.back().height > 0 && columns.back().height + groupHeight > room) {
      columns.push_back(Column{});
      columns.back().first = i;
    }
    Column& c = columns.back();
    for (int k = i; k < end; ++k) {
      c.keysWidth = qMax(c.keysWidth, metrics.horizontalAdvance(rows[size_t(k)].keys));
      c.meaningWidth = qMax(c.meaningWidth, metrics.horizontalAdvance(rows[size_t(k)].meaning));
    }
    c.height += groupHeight;
    c.end = end;
    i = end;
  }
  int width = kMargin, height = 0;
  for (const Column& c : columns) {
    width += c.keysWidth + kGap + c.meaningWidth + kMargin * 2;
    height = qMax(height, c.height);
  }
  const QSize units(width - kMargin, height + 2 * kMargin);
  QImage image = panel(units, ratio);
  QPainter p(&image);
  int x = kMargin;
  for (const Column& c : columns) {
    int y = kMargin;
    for (int k = c.first; k < c.end; ++k) {
      const KeyHelpRow& row = rows[size_t(k)];
      if (row.group[0] != '\0') {
        p.setFont(bold);
        p.setPen(QColor(150, 200, 255));
        p.drawText(x, y + boldMetrics.ascent(), row.group);
        y += heading;
      }
      p.setFont(font);
      p.setPen(QColor(255, 230, 150));
      p.drawText(x, y + metrics.ascent(), row.keys);
      p.setPen(QColor(235, 235, 235));
      p.drawText(x + c.keysWidth + kGap, y + metrics.ascent(), row.meaning);
      y += line;
    }
    x += c.keysWidth + kGap + c.meaningWidth + kMargin * 2;
  }
  p.end();
  // In the upper left corner; a view smaller than the list shows its top.
  const int distance = qRound(kDistance * ratio);
  return toOverlay(image, distance, qMax(0, pixels.height() - image.height() - distance));
}

}  // namespace

std::vector<OverlayImage> ViewOverlays(QSize pixels, qreal ratio, const QString& line,
                                       bool keyHelp) {
  std::vector<OverlayImage> overlays;
  if (pixels.width() < 1 || pixels.height() < 1) return overlays;
  if (keyHelp) overlays.push_back(keyHelpOverlay(pixels, ratio));
  if (!line.isEmpty()) overlays.push_back(lineOverlay(pixels, ratio, line, keyHelp));
  return overlays;
}
