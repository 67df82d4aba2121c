#pragma once
// Where the program's windows appear.
class QWidget;

namespace zarvent::app {

// Moves the window, frame included, to the centre of its screen.
void CentreOnScreen(QWidget& window);

}  // namespace zarvent::app
