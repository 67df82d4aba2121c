/*
 * Draws a row of text panels and turns mouse events into two signals, MouseMoved and Clicked,
 * whose positions are in the bar's own coordinates. Painting and PanelRect both take their
 * rectangles from PanelRects, so a position from a signal can be tested against what was drawn.
 * The panels are set first; an index outside them throws std::out_of_range in the calls that take
 * one.
 */
#include "PanelStatusBar.h"

#include <QMouseEvent>
#include <QPainter>

#include "StatusBarGeometry.h"

namespace zarvent::app {

PanelStatusBar::PanelStatusBar(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);  // the hand cursor follows the pointer without a button held
}

void PanelStatusBar::SetPanels(std::vector<Panel> panels) {
  panels_ = std::move(panels);
  update();
}

// Widths don't depend on the text, so only this panel is repainted, and an unchanged text costs no
// repaint.
void PanelStatusBar::SetPanelText(int index, const QString& text) {
  Panel& panel = panels_.at(static_cast<std::size_t>(index));
  if (panel.text == text) return;
  panel.text = text;
  update(PanelRect(index));
}

std::vector<int> PanelStatusBar::Widths() const {
  std::vector<int> widths;
  for (const Panel& p : panels_) widths.push_back(p.width);
  return widths;
}

QRect PanelStatusBar::PanelRect(int index) const {
  return PanelRects(Widths(), width(), height()).at(static_cast<std::size_t>(index));
}

QSize PanelStatusBar::TextSize(int index) const {
  QFontMetrics metrics(font());
  return QSize(metrics.horizontalAdvance(PanelAt(index).text), metrics.height());
}

void PanelStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  std::vector<QRect> rects = PanelRects(Widths(), width(), height());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const QRect& r = rects[i];
    // A sunken one-pixel edge around each panel, as status panels have.
    painter.setPen(palette().color(QPalette::Mid));
    // The edges lie inside the rectangle: for one 100 pixels wide from x = 0, right() is 99, the
    // light edge falls on x = 98 and column 99 stays background, a gap before the next panel.
    painter.drawLine(r.left(), r.top() + 1, r.right() - 1, r.top() + 1);
    painter.drawLine(r.left(), r.top() + 1, r.left(), r.bottom());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.right() - 1, r.top() + 2, r.right() - 1, r.bottom());
    // The text where a click on it counts.
    QRect box = PanelTextBox(r, TextSize(static_cast<int>(i)), panels_[i].alignment);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(box,
                     static_cast<int>(panels_[i].alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                     panels_[i].text);
  }
}

void PanelStatusBar::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMoved(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

// The latest press decides: a right press while the left button is held clears the flag, so that
// left release is no click.
void PanelStatusBar::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void PanelStatusBar::mouseReleaseEvent(QMouseEvent* event) {
  // A click: pressed and released with the left button over the bar.
  bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before the signal, so a slot that opens a modal box leaves no press pending.
  pressed_ = false;
  if (click) emit Clicked(event->position().toPoint());
  QWidget::mouseReleaseEvent(event);
}

}  // namespace zarvent::app
