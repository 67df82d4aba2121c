#pragma once
// An Office Open XML (.xlsx) workbook with one sheet: grid row r in sheet row
// r + 1, every non-empty cell a text cell, columns 1 to 5 twenty wide.
#include <cstdint>

#include "ExportError.h"
#include "ExportGrid.h"

namespace zarvent::exporting {

// Writes grid rows 0 to rowCount - 1; rows past the grid are empty. An empty
// text leaves its cell empty, as the spreadsheet application stores it.
EncodedFile XlsxFileBytes(const Grid& grid, std::uint64_t rowCount);

}  // namespace zarvent::exporting
