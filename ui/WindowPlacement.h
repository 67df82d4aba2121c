#pragma once
// Where the program's windows appear.
class QWidget;

namespace zarvent::ui {

// Moves the window, frame included, to the centre of its screen.
void CentreOnScreen(QWidget& window);

// Centres the window on its screen the first time it is shown; later it comes
// back where it was left.
void CentreOnFirstShow(QWidget& window);

}  // namespace zarvent::ui
