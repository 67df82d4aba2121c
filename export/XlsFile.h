#pragma once
// An Excel 97-2003 .xls file: the BIFF8 workbook stream inside an OLE2
// compound file.
#include <cstdint>

#include "ExportError.h"
#include "ExportGrid.h"

namespace zarvent::exporting {

EncodedFile XlsFileBytes(const Grid& grid, std::uint64_t rowCount);

}  // namespace zarvent::exporting
