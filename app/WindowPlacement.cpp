/*
 * Centres a window by its frame within the screen's available area; without a screen it stays put.
 */
#include "WindowPlacement.h"

#include <QScreen>
#include <QWidget>

namespace zarvent::app {

void CentreOnScreen(QWidget& window) {
  QScreen* s = window.screen();
  if (!s) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(s->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace zarvent::app
