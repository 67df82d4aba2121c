#pragma once
// The export both result windows run from their export button: nothing
// without result rows; otherwise the window's save dialog, then a text file
// for a ".txt" name and a workbook for any other, and a message box when the
// file could not be written.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "ExportGrid.h"
#include "Exporter.h"
#include "SaveDialog.h"

class QWidget;

namespace zarvent::ui {
class MessageBoxes;
}

namespace zarvent::views {

// The two windows' exports differ in what the dialog keeps after a failure.
enum class ExportWindow { Main, Classified };

// What one export writes, read when it is needed.
struct ExportSource {
  exporting::Grid grid;
  // How many rows a workbook gets (rows past the grid are empty); none: the
  // grid's. The main window's follow its scan's range.
  std::optional<std::uint64_t> workbookRows;
};

class ExportEntry {
 public:
  ExportEntry(ExportWindow window, std::unique_ptr<SaveDialog> dialog, ui::MessageBoxes& boxes);

  // The export button. The source is read once before the dialog, for the
  // guard, and again after it: results that arrived while the dialog was open
  // go into the file too. After a file is written the next dialog opens in
  // its folder, for as long as the program runs.
  void Run(QWidget* owner, const std::function<ExportSource()>& source);

  SaveDialog& Dialog() { return *dialog_; }

 private:
  exporting::ExportOutcome Export(const ExportSource& source, const std::string& fileName) const;
  // After an export the name box empties, except after a failed text export
  // and after a failed workbook export of the classified window.
  bool KeepsFileName(const exporting::ExportOutcome& outcome) const;
  void ReportFailure(QWidget* owner, const exporting::ExportOutcome& outcome);

  ExportWindow window_;
  std::unique_ptr<SaveDialog> dialog_;
  ui::MessageBoxes& boxes_;
};

}  // namespace zarvent::views
