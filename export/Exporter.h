#pragma once
// The export both result windows run once the user has chosen a file name:
// a text file for ".txt", a workbook otherwise, written whole or not at all.
#include <cstdint>
#include <optional>
#include <string>

#include "ExportError.h"
#include "ExportFormat.h"
#include "ExportGrid.h"

namespace zarvent::exporting {

enum class ExportWindow { Main, Classified };

struct ExportRequest {
  ExportWindow window = ExportWindow::Classified;
  std::string fileName;  // as the save dialog gives it
  // Main window only: the first and last host-number fields as they stand
  // now; its workbook takes its row count from them.
  std::string firstHostText;
  std::string lastHostText;
};

struct ExportOutcome {
  ExportFormat format = ExportFormat::Text;
  std::optional<ExportError> error;  // none: the file is written
  std::string message;               // what the window shows when it failed
  bool keepFileName = false;         // whether the dialog keeps the chosen name
};

ExportOutcome ExportGrid(const Grid& grid, const ExportRequest& request);

// The two writers the export runs; no value means written.
std::optional<ExportError> WriteTextExport(const Grid& grid, const std::string& fileName);
// Grid rows 0 to rowCount - 1, in the format ChooseExportFormat gives the name.
std::optional<ExportError> WriteWorkbookExport(const Grid& grid, std::uint64_t rowCount,
                                               const std::string& fileName);

// After an export the dialog's name box empties, except after a failed text
// export (the failure escaped the handler before it got there) and after a
// failed workbook export in the classified window (whose handler skips it).
bool KeepDialogFileName(ExportWindow window, ExportFormat format, bool failed);

}  // namespace zarvent::exporting
