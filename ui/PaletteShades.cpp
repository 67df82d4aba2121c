/*
 * Chooses between two shades by the brightness of the background: ShadeFor asks IsDark, which
 * holds RelativeLuminance against a fixed threshold.
 */
#include "PaletteShades.h"

#include <cmath>

namespace zarvent::ui {

namespace {

// Undoes the sRGB curve for a channel from 0 to 1; the luminance weights below apply to linear
// light.
double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

// Mid-grey (128, 128, 128) has a luminance of about 0.216.
bool IsDark(const QColor& background) { return RelativeLuminance(background) < 0.216; }

QColor ShadeFor(const QColor& background, const Shades& shades) {
  return IsDark(background) ? shades.onDark : shades.onLight;
}

}  // namespace zarvent::ui
