/*
 * Shows a box with the application's title and no icon, through Show.
 */
#include "MessageBoxes.h"

#include "ApplicationTitle.h"

namespace zarvent::app {

void MessageBoxes::Plain(QWidget* owner, const QString& text) {
  Show(owner, kApplicationTitle, text, BoxIcon::None);
}

}  // namespace zarvent::app
