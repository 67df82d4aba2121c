#pragma once
// The "Workbook" stream of an Excel 97-2003 (BIFF8) file with one sheet:
// grid row r in sheet row r + 1, every non-empty cell a text cell, columns 1
// to 5 twenty characters wide. The compound file around it is XlsFile's job.
#include <cstdint>

#include "ExportError.h"
#include "ExportGrid.h"

namespace zarvent::exporting {

inline constexpr std::uint64_t kBiffMaxRows = 65536;
inline constexpr std::uint64_t kBiffMaxColumns = 256;

// Writes grid rows 0 to rowCount - 1; rows past the grid are empty. An empty
// text leaves its cell empty, as the spreadsheet application stores it.
EncodedFile BiffWorkbookStream(const Grid& grid, std::uint64_t rowCount);

}  // namespace zarvent::exporting
