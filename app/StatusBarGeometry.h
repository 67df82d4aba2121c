#pragma once
// Which status panel a point is in, and where a panel's text lies: the pointer
// shows the hand over a whole panel, a click counts only on its text.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>
#include <vector>

namespace zarvent::app {

// Panel i starts where panel i-1 ends and is widths[i] wide; the last one
// reaches the bar's right edge. Every panel spans the bar's height.
std::vector<QRect> PanelRects(const std::vector<int>& widths, int barWidth, int barHeight);

// Index of the first panel containing point, or -1.
int PanelAt(const std::vector<int>& widths, int barWidth, int barHeight, QPoint point);

// The part of a panel that its text covers: the panel one pixel narrower on
// each side, then cut to the text's size along the panel's alignment.
QRect PanelTextBox(const QRect& panel, QSize textSize, Qt::Alignment alignment);

}  // namespace zarvent::app
