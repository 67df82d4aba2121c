/*
 * Keeps a position inside a range and paints it as a segmented bar with a percentage. The setters
 * hold min_ <= position_ <= max_ and ask for a repaint; paintEvent then derives everything it
 * draws, the filled width, the colours and the label, from Percent.
 */
#include "GradientProgressBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace zarvent::app {

GradientProgressBar::GradientProgressBar(QWidget* parent) : QWidget(parent) {
  QFont percentFont(QStringLiteral("Verdana"));
  percentFont.setPointSize(10);
  setFont(percentFont);
}

void GradientProgressBar::SetMin(int value) {
  min_ = value;
  // Max is pulled up before the position is clamped, since std::clamp needs its lower bound not to
  // exceed its upper one.
  if (max_ < min_) max_ = min_;
  SetPosition(position_);
  // Needed even though SetPosition can repaint: it returns early when the position is unchanged,
  // yet the new range may have changed the percentage.
  update();
}

void GradientProgressBar::SetMax(int value) {
  max_ = std::max(value, min_);
  SetPosition(position_);
  update();
}

void GradientProgressBar::SetPosition(int value) {
  int clamped = std::clamp(value, min_, max_);
  if (clamped == position_) return;
  position_ = clamped;
  update();
}

int GradientProgressBar::Percent() const {
  if (max_ <= min_) return 0;
  // Widened before multiplying, as 25,000,000 * 100 would overflow a 32-bit int. The division
  // rounds down, so 299 of 300 is 99 and the full-bar colour waits for the real end.
  return static_cast<int>(static_cast<long long>(position_ - min_) * 100 / (max_ - min_));
}

GradientPair GradientProgressBar::LevelColours(int percent) {
  if (percent < kLevel1Percent) return {QColor(0, 255, 0), QColor(225, 255, 225)};
  if (percent < kLevel2Percent) return {QColor(255, 255, 0), QColor(255, 255, 202)};
  if (percent < 100) return {QColor(255, 169, 83), QColor(255, 211, 168)};
  return {QColor(255, 0, 0), QColor(255, 202, 202)};
}

void GradientProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
  // rectangle is made that much smaller to stay inside the widget.
  QRect frame = rect().adjusted(0, 0, -1, -1);
  QRect inner = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(rect(), Qt::white);

  int percent = Percent();
  int filled = inner.width() * percent / 100;
  GradientPair colours = LevelColours(percent);
  // Pale at the edges, full colour along the middle: a rounded, glassy look.
  QLinearGradient gradient(0, inner.top(), 0, inner.bottom() + 1);
  gradient.setColorAt(0.0, colours.to);
  gradient.setColorAt(0.5, colours.from);
  gradient.setColorAt(1.0, colours.to);

  // Ten segments with a one-pixel gap; the last filled one may be cut short.
  for (int s = 0; s < kSegments; ++s) {
    int left = inner.left() + inner.width() * s / kSegments;
    int right = inner.left() + inner.width() * (s + 1) / kSegments - 1;  // gap before the next
    // With an inner width of 200 at 45 %, filled is 90. Segment 4 runs from 81 and is cut at 91,
    // painting pixels 81 to 90; segment 5 starts at 101, past the end, and stops the loop. A whole
    // segment paints 81 to 99 and leaves 100 as the gap.
    int end = std::min(right, inner.left() + filled);
    if (end <= left) break;
    painter.fillRect(QRect(QPoint(left, inner.top()), QPoint(end - 1, inner.bottom())), gradient);
  }

  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(frame);

  painter.setPen(Qt::black);
  painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
                   QString::number(percent) + QLatin1Char('%'));
}

}  // namespace zarvent::app
