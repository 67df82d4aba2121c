#pragma once
// Cell texts come from the network as well as from the program, so they may
// hold bytes that are not UTF-8. Every writer cleans them the same way: each
// such byte, and NUL (which no workbook cell can hold), becomes U+FFFD, so the
// damage stays visible in that one cell, nothing else of the cell is dropped,
// and no stray byte can merge with a "|" or the line end that follows.
#include <string>
#include <string_view>

namespace zarvent::exporting {

std::string ValidCellText(std::string_view text);

}  // namespace zarvent::exporting
