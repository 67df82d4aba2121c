/*
 * Turns a grid into a file in two stages: an encoder builds all the bytes in memory, then
 * WriteFileSafely puts them on the disk. The file name decides between text and workbook, and both
 * paths meet in Write, where an encoding error ends the export before the target is touched.
 */
#include "Exporter.h"

#include "SafeFileWrite.h"
#include "TextFile.h"
#include "XlsFile.h"
#include "XlsxFile.h"

namespace zarvent::exporting {
namespace {

// The encoders are not given the file name, so their errors get it here.
std::optional<ExportError> WithFileName(const std::string& fileName, ExportError error) {
  error.path = fileName;
  return error;
}

std::optional<ExportError> Write(const std::string& fileName, const EncodedFile& file) {
  if (file.error) return WithFileName(fileName, *file.error);
  return WriteFileSafely(fileName, file.bytes);
}

}  // namespace

std::optional<ExportError> WriteTextExport(const Grid& grid, const std::string& fileName) {
  return Write(fileName, TextFileBytes(grid));
}

std::optional<ExportError> WriteWorkbookExport(const Grid& grid, std::uint64_t rowCount,
                                               const std::string& fileName) {
  // Any format but Xls, even Text on a direct call, gets .xlsx content.
  if (ChooseExportFormat(fileName) == ExportFormat::Xls)
    return Write(fileName, XlsFileBytes(grid, rowCount));
  return Write(fileName, XlsxFileBytes(grid, rowCount));
}

ExportOutcome ExportGrid(const Grid& grid, const std::string& fileName,
                         std::uint64_t workbookRows) {
  ExportOutcome outcome;
  outcome.format = ChooseExportFormat(fileName);
  if (outcome.format == ExportFormat::Text)
    outcome.error = WriteTextExport(grid, fileName);
  else
    outcome.error = WriteWorkbookExport(grid, workbookRows, fileName);
  return outcome;
}

}  // namespace zarvent::exporting
