#pragma once
// An export of result rows once a file name is chosen: a text file for
// ".txt", a workbook otherwise, written whole or not at all.
#include <cstdint>
#include <optional>
#include <string>

#include "ExportError.h"
#include "ExportFormat.h"
#include "ExportGrid.h"

namespace zarvent::exporting {

struct ExportOutcome {
  ExportFormat format = ExportFormat::Text;
  std::optional<ExportError> error;  // none: the file is written
};

// workbookRows: how many grid rows a workbook gets (rows past the grid are
// empty); a text file always gets the whole grid.
ExportOutcome ExportGrid(const Grid& grid, const std::string& fileName, std::uint64_t workbookRows);

// The two writers the export runs; no value means written.
std::optional<ExportError> WriteTextExport(const Grid& grid, const std::string& fileName);
// Grid rows 0 to rowCount - 1, in the format ChooseExportFormat gives the name.
std::optional<ExportError> WriteWorkbookExport(const Grid& grid, std::uint64_t rowCount,
                                               const std::string& fileName);

}  // namespace zarvent::exporting
