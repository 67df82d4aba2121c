#pragma once
// The font every window of the program is laid out for.
#include <QFont>

namespace zarvent::ui {

// Tahoma, 11 pixels (8 point on the 96-dpi screens the layouts were drawn
// for); close relatives where it is missing, and a Chinese face for the
// Chinese texts.
QFont WindowFont();

}  // namespace zarvent::ui
