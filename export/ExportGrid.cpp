/*
 * Tells a grid with data rows from an empty or header-only one.
 */
#include "ExportGrid.h"

namespace zarvent::exporting {

bool HasRowsToExport(const Grid& grid) { return grid.size() > 1; }

}  // namespace zarvent::exporting
