#include "ProgressHolderPlacement.h"

namespace zarvent::app {

int HalfRoundedToEven(int n) {
  // Floor division first, so negative sizes (a window narrower than 200) round
  // the same way as positive ones.
  int floorHalf = n >= 0 ? n / 2 : -((-n + 1) / 2);
  if (n % 2 == 0) return floorHalf;
  return floorHalf % 2 == 0 ? floorHalf : floorHalf + 1;
}

QPoint ProgressHolderPosition(int outerWidth, int outerHeight, int panelWidth, int panelHeight) {
  return QPoint(HalfRoundedToEven(outerWidth - 200 - panelWidth),
                HalfRoundedToEven(outerHeight - panelHeight));
}

}  // namespace zarvent::app
