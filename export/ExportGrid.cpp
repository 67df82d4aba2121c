#include "ExportGrid.h"

namespace zarvent::exporting {

Grid MakeGrid(const std::vector<std::array<std::string, 5>>& rows) {
  Grid grid;
  grid.reserve(rows.size());
  for (const auto& row : rows) grid.emplace_back(row.begin(), row.end());
  return grid;
}

bool HasRowsToExport(const Grid& grid) { return grid.size() > 1; }

}  // namespace zarvent::exporting
