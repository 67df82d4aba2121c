/*
 * Plain boxes go through the virtual Show, so an implementation handles them too.
 */
#include "MessageBoxes.h"

#include "ApplicationTitle.h"

namespace zarvent::ui {

void MessageBoxes::Plain(QWidget* owner, const QString& text) {
  Show(owner, kApplicationTitle, text, BoxIcon::None);
}

}  // namespace zarvent::ui
