#pragma once
// Where the progress bar's holder goes: a little left of the window's middle,
// vertically centred, from the window's outer size.
#include <QPoint>

namespace zarvent::app {

// n / 2 rounded to the nearest integer, an exact half to the even neighbour.
int HalfRoundedToEven(int n);

// outerWidth/outerHeight include frame and title bar; the result is in client
// coordinates.
QPoint ProgressHolderPosition(int outerWidth, int outerHeight, int panelWidth, int panelHeight);

}  // namespace zarvent::app
