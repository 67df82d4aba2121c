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

// light on a light background, dark on a dark one.
QColor ShadeFor(const QColor& background, const QColor& light, const QColor& dark);

}  // namespace zarvent::ui
