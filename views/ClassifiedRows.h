#pragma once
// What the classified results window shows, worked out without the window:
// which class a rebuild picks, the rows of one class, the column width.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zarvent::views {

using ClassifiedRow = std::array<std::string, 5>;

// The ClassifyFilter value that picks the answered class; any other value,
// the empty one included, picks the unreachable class.
inline constexpr char kClassifyFilterConnected[] = "成功";

bool ShowsConnectedClass(std::string_view classifyFilter);

// The header row, then one row per entry of the text: the running number
// within the class, the address, the class text, the name and the MAC.
std::vector<ClassifiedRow> ClassifiedRows(std::string_view entries, std::string_view classText);

// Every column gets this width before the first is narrowed to 30 pixels. The
// 30 is added, not subtracted, as the window always did it; the columns stay
// within the grid all the same.
int ClassifiedColumnWidth(int gridWidth, int columnCount);

}  // namespace zarvent::views
