#pragma once
// The rows an export writes, row 0 being the header row. Cells are UTF-8.
#include <string>
#include <vector>

namespace zarvent::exporting {

using Grid = std::vector<std::vector<std::string>>;

// An export needs at least one row below the header; otherwise it does nothing.
bool HasRowsToExport(const Grid& grid);

}  // namespace zarvent::exporting
