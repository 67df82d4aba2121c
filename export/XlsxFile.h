#pragma once
// An Office Open XML (.xlsx) workbook with one sheet: grid row r in sheet row
// r + 1, every non-empty cell a text cell, columns 1 to 5 twenty wide.
//
// Built without a name on the disk: the workbook in a memory file, its parts
// in unnamed files in TMPDIR (memory where TMPDIR's file system has none), so
// that even SIGKILL leaves nothing of it. Only where /proc is missing does the
// workbook need a named file, in a folder zarvent-export-* of its own in
// TMPDIR, removed after and on SIGINT, SIGTERM and SIGHUP.
#include <cstdint>

#include "ExportError.h"
#include "ExportGrid.h"

namespace zarvent::exporting {

// Writes grid rows 0 to rowCount - 1; rows past the grid are empty. An empty
// text leaves its cell empty, as the spreadsheet application stores it.
EncodedFile XlsxFileBytes(const Grid& grid, std::uint64_t rowCount);

}  // namespace zarvent::exporting
