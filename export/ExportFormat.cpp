/*
 * Cuts the extension off a file name and maps it to an export format.
 */
#include "ExportFormat.h"

#include <algorithm>
#include <cctype>

namespace zarvent::exporting {

std::string_view FileExtension(std::string_view fileName) {
  auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  auto ext = fileName.substr(dot);
  // In "out.d/list" the last dot gives ".d/list": it belongs to a folder, so there is no
  // extension.
  if (ext.find_first_of("/\\:") != std::string_view::npos) return {};
  return ext;
}

ExportFormat ChooseExportFormat(std::string_view fileName) {
  auto ext = FileExtension(fileName);
  if (ext == ".txt") return ExportFormat::Text;
  auto lowerEquals = [](std::string_view a, std::string_view b) {
    // Comparing both ranges to their ends keeps ".xlsx" from matching ".xls"; b must be lower case
    // already.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) == y;
    });
  };
  if (lowerEquals(ext, ".xls")) return ExportFormat::Xls;
  return ExportFormat::Xlsx;
}

}  // namespace zarvent::exporting
