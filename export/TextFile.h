#pragma once
// The text export: one line per grid row, every cell followed by "|", CR LF
// after every line, no quoting, in GB18030 (which writes every character of
// code page 936 with the same bytes), no byte-order mark.
#include "ExportError.h"
#include "ExportGrid.h"

namespace zarvent::exporting {

EncodedFile TextFileBytes(const Grid& grid);

}  // namespace zarvent::exporting
