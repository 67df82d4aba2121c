#pragma once
// The classified results window's column width, worked out without the window.

namespace zarvent::views {

// Every column gets this width before the first is narrowed to 30 pixels. The
// 30 is added, not subtracted, as the window always did it; the columns stay
// within the grid all the same.
int ClassifiedColumnWidth(int gridWidth, int columnCount);

}  // namespace zarvent::views
