#pragma once
// A light and a dark palette as desktops give them (Fusion's light one, a
// Breeze-Dark-like dark one), and how far a picture's ink stands out.
#include <QImage>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "PaletteShades.h"

namespace zarvent::testing {

inline QPalette LightPalette() {
  QPalette p(QColor(239, 239, 239));  // the button colour; the rest derive from it
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Window, QColor(239, 239, 239));
  p.setColor(QPalette::WindowText, Qt::black);
  p.setColor(QPalette::ButtonText, Qt::black);
  p.setColor(QPalette::Highlight, QColor(48, 140, 198));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

inline QPalette DarkPalette() {
  QPalette p(QColor(49, 54, 59));
  p.setColor(QPalette::Base, QColor(35, 38, 41));
  p.setColor(QPalette::AlternateBase, QColor(42, 46, 50));
  p.setColor(QPalette::Text, QColor(252, 252, 252));
  p.setColor(QPalette::Window, QColor(42, 46, 50));
  p.setColor(QPalette::WindowText, QColor(252, 252, 252));
  p.setColor(QPalette::Button, QColor(49, 54, 59));
  p.setColor(QPalette::ButtonText, QColor(252, 252, 252));
  p.setColor(QPalette::Highlight, QColor(61, 174, 233));
  p.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
  p.setColor(QPalette::Shadow, QColor(0, 0, 0));
  return p;
}

// The largest luminance difference between a pixel of area and fill: how
// far the area's strongest ink stands out.
inline double LargestLuminanceDifference(const QImage& image, const QRect& area,
                                         const QColor& fill) {
  const double background = ui::RelativeLuminance(fill);
  double largest = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      largest = std::max(largest, std::abs(ui::RelativeLuminance(image.pixel(x, y)) - background));
  return largest;
}

}  // namespace zarvent::testing
