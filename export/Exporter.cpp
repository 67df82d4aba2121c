#include "Exporter.h"

#include "ExportTexts.h"
#include "RowRange.h"
#include "SafeFileWrite.h"
#include "TextFile.h"
#include "XlsFile.h"
#include "XlsxFile.h"

namespace zarvent::exporting {
namespace {

std::optional<ExportError> WithFileName(const std::string& fileName, ExportError error) {
  error.reason = fileName + ": " + error.reason;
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
  if (ChooseExportFormat(fileName) == ExportFormat::Xls)
    return Write(fileName, XlsFileBytes(grid, rowCount));
  return Write(fileName, XlsxFileBytes(grid, rowCount));
}

bool KeepDialogFileName(ExportWindow window, ExportFormat format, bool failed) {
  if (!failed) return false;
  if (format == ExportFormat::Text) return true;
  return window == ExportWindow::Classified;
}

ExportOutcome ExportGrid(const Grid& grid, const ExportRequest& request) {
  ExportOutcome outcome;
  outcome.format = ChooseExportFormat(request.fileName);
  if (outcome.format == ExportFormat::Text) {
    outcome.error = WriteTextExport(grid, request.fileName);
    if (outcome.error) outcome.message = outcome.error->reason;
  } else {
    std::optional<std::uint64_t> rows = grid.size();
    if (request.window == ExportWindow::Main) {
      rows = MainWindowRowCount(request.firstHostText, request.lastHostText);
      if (!rows) outcome.error = ExportError{"the first or last host number is not a whole number"};
    }
    if (rows) outcome.error = WriteWorkbookExport(grid, *rows, request.fileName);
    if (outcome.error) outcome.message = kWorkbookFailureMessage;
  }
  outcome.keepFileName =
      KeepDialogFileName(request.window, outcome.format, outcome.error.has_value());
  return outcome;
}

}  // namespace zarvent::exporting
