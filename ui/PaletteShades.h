#pragma once
// Colours that carry meaning (red for a host that did not answer, the row
// separators, the count labels) in a shade that reads on the palette's
// background: the classic one on a light background, a lighter one on a
// dark background, where the classic shades sink in.
#include <QColor>

namespace zarvent::ui {

// WCAG relative luminance, 0 for black to 1 for white.
double RelativeLuminance(const QColor& colour);

// A background whose luminance is below mid-grey's.
bool IsDark(const QColor& background);

// One meaning's colour: the classic shade and the lighter one for dark backgrounds.
struct Shades {
  QColor onLight;
  QColor onDark;
};

// The red of a host that did not answer and of the main window's count labels.
inline constexpr Shades kAlertRed{QColor(255, 0, 0), QColor(255, 160, 160)};

// The shade that reads on this background.
QColor ShadeFor(const QColor& background, const Shades& shades);

}  // namespace zarvent::ui
