/*
 * Works out status bar panels, hit tests and text positions as pure arithmetic, without a widget.
 */
#include "StatusBarGeometry.h"

namespace zarvent::app {

// The last panel ignores its own width and runs to the bar's end. Widths 100, 50, 80 in a bar of
// 400 give x ranges 0 to 99, 100 to 149 and 150 to 399.
std::vector<QRect> PanelRects(const std::vector<int>& widths, int barWidth, int barHeight) {
  std::vector<QRect> rects;
  int left = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    int right = i + 1 == widths.size() ? barWidth : left + widths[i];
    // QRect's right() is inclusive; the panel's right edge is not part of it.
    rects.push_back(QRect(QPoint(left, 0), QPoint(right - 1, barHeight - 1)));
    left += widths[i];
  }
  return rects;
}

int PanelAt(const std::vector<int>& widths, int barWidth, int barHeight, QPoint point) {
  std::vector<QRect> rects = PanelRects(widths, barWidth, barHeight);
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (rects[i].contains(point)) return static_cast<int>(i);
  return -1;
}

// In a 100 by 20 panel at the origin, a 40 by 12 text gets x 59 to 98 when right-aligned, 30 to 69
// when centred, and y 4 to 15. Text too large for a direction keeps the full inner extent there.
QRect PanelTextBox(const QRect& panel, QSize textSize, Qt::Alignment alignment) {
  int left = panel.left() + 1;
  int right = panel.left() + panel.width() - 1;  // exclusive
  int top = panel.top();
  int bottom = panel.top() + panel.height();  // exclusive
  int width = right - left;
  if (textSize.width() < width) {
    if (alignment & Qt::AlignRight) {
      left = right - textSize.width();
    } else if (alignment & Qt::AlignHCenter) {
      int cut = (width - textSize.width()) / 2;
      left += cut;
      right -= cut;
    } else {
      right = left + textSize.width();
    }
  }
  int height = bottom - top;
  if (textSize.height() < height) {
    int cut = (height - textSize.height()) / 2;
    top += cut;
    bottom -= cut;
  }
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace zarvent::app
