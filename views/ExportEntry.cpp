#include "ExportEntry.h"

#include <QFile>
#include <QFileInfo>

#include "ApplicationTitle.h"
#include "ExportDialogTexts.h"
#include "ExportTexts.h"
#include "MessageBoxes.h"

namespace zarvent::views {

ExportEntry::ExportEntry(ExportWindow window, std::unique_ptr<SaveDialog> dialog,
                         ui::MessageBoxes& boxes)
    : window_(window), dialog_(std::move(dialog)), boxes_(boxes) {}

void ExportEntry::Run(QWidget* owner, const std::function<ExportSource()>& source) {
  if (!exporting::HasRowsToExport(source().grid)) return;
  if (!dialog_->Execute(owner)) return;

  const exporting::ExportOutcome outcome =
      Export(source(), QFile::encodeName(dialog_->FileName).toStdString());
  // Where the user just wrote, not the program's folder: on Linux that is a
  // system folder an ordinary user cannot write.
  if (!outcome.error) dialog_->InitialDir = QFileInfo(dialog_->FileName).absolutePath();
  if (!KeepsFileName(outcome)) dialog_->FileName.clear();
  if (outcome.error) ReportFailure(owner, outcome);
}

exporting::ExportOutcome ExportEntry::Export(const ExportSource& source,
                                             const std::string& fileName) const {
  return exporting::ExportGrid(source.grid, fileName,
                               source.workbookRows.value_or(source.grid.size()));
}

bool ExportEntry::KeepsFileName(const exporting::ExportOutcome& outcome) const {
  if (!outcome.error) return false;
  return outcome.format == exporting::ExportFormat::Text || window_ == ExportWindow::Classified;
}

void ExportEntry::ReportFailure(QWidget* owner, const exporting::ExportOutcome& outcome) {
  const QString reason = QString::fromStdString(texts::ExportErrorText(*outcome.error));
  if (outcome.format == exporting::ExportFormat::Text) {
    // As any other failure of a command: the application's title and the error icon.
    boxes_.Error(owner, ui::kApplicationTitle, reason);
    return;
  }
  // The fixed message first, then the system's reason, so the user learns
  // what actually went wrong now that no spreadsheet program is involved.
  QString text = QString::fromUtf8(kWorkbookFailureMessage);
  if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
  boxes_.Error(owner, QString(), text);
}

}  // namespace zarvent::views
