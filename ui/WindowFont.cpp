/*
 * Builds the windows' font, sized in pixels so that the logical DPI does not change it.
 */
#include "WindowFont.h"

#include <QStringList>

namespace zarvent::ui {

QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(11);
  return font;
}

}  // namespace zarvent::ui
