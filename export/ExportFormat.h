#pragma once
// Which file an export writes, decided by the chosen name alone.
#include <string_view>

namespace zarvent::exporting {

enum class ExportFormat { Text, Xls, Xlsx };

// From the last "." to the end, unless a folder separator ("/", or "\" and ":"
// as the program has always treated them) follows it; else empty.
std::string_view FileExtension(std::string_view fileName);

// Only ".txt" exactly (case counts) is a text file; ".xls" in any case is an
// Excel 97-2003 workbook; every other name, none included, an .xlsx workbook.
ExportFormat ChooseExportFormat(std::string_view fileName);

}  // namespace zarvent::exporting
