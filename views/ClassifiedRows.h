#pragma once
// What the classified results window shows, worked out without the window:
// the rows of one class and the column width.
#include <array>
#include <string>
#include <vector>

#include "ResultStore.h"

namespace zarvent::views {

using ClassifiedRow = std::array<std::string, 5>;

// The header row, then one row per record: the running number within the
// class, the address, the class text, the name and the MAC.
std::vector<ClassifiedRow> ClassifiedRows(const std::vector<const scan::ResultRecord*>& records);

// Every column gets this width before the first is narrowed to 30 pixels. The
// 30 is added, not subtracted, as the window always did it; the columns stay
// within the grid all the same.
int ClassifiedColumnWidth(int gridWidth, int columnCount);

}  // namespace zarvent::views
