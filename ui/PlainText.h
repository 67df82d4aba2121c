#pragma once
// Text from outside (a host's name, a MAC's maker, a file name) where Qt would
// read it as markup. A tooltip takes any text that looks like markup as rich
// text, which can draw headings, load local pictures and read a device file
// until memory runs out; Qt has no plain-text tooltip.
#include <QString>

class QWidget;

namespace zarvent::ui {

// The tooltip that shows plain exactly as written: escaped, and marked up so
// that Qt reads it as rich text whatever it holds. Line breaks stay, and a
// line wider than lineWidth pixels (in the tooltip font; 0: no limit) goes on
// in the next line where it reaches it: a name has no spaces to break at.
// Nothing else breaks a line, so a long name is never cut at a hyphen. Empty
// stays empty: no tooltip.
QString PlainToolTip(const QString& plain, int lineWidth = 0);

// The widest tooltip line that fits on the screen of a widget.
int ToolTipLineWidth(const QWidget& over);

}  // namespace zarvent::ui
