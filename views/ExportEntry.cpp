#include "ExportEntry.h"

#include <QFile>

#include "ApplicationTitle.h"
#include "ExportTexts.h"
#include "MessageBoxes.h"

namespace zarvent::views {

ExportEntry::ExportEntry(exporting::ExportWindow window, std::unique_ptr<SaveDialog> dialog,
                         app::MessageBoxes& boxes, QString programFolder)
    : window_(window),
      dialog_(std::move(dialog)),
      boxes_(boxes),
      programFolder_(std::move(programFolder)) {}

void ExportEntry::Run(QWidget* owner, const std::function<ExportSource()>& source) {
  if (!exporting::HasRowsToExport(source().grid)) return;
  if (!dialog_->Execute(owner)) return;
  dialog_->InitialDir = programFolder_;

  const ExportSource now = source();
  exporting::ExportRequest request;
  request.window = window_;
  request.fileName = QFile::encodeName(dialog_->FileName).toStdString();
  request.firstHostText = now.firstHostText.toStdString();
  request.lastHostText = now.lastHostText.toStdString();
  const exporting::ExportOutcome outcome = exporting::ExportGrid(now.grid, request);

  if (!outcome.keepFileName) dialog_->FileName.clear();
  if (outcome.error) ReportFailure(owner, outcome);
}

void ExportEntry::ReportFailure(QWidget* owner, const exporting::ExportOutcome& outcome) {
  const QString reason = QString::fromUtf8(outcome.error->reason);
  if (outcome.format == exporting::ExportFormat::Text) {
    // As any other failure of a command: the application's title and the error icon.
    boxes_.Error(owner, app::kApplicationTitle, QString::fromUtf8(outcome.message));
    return;
  }
  // The fixed message first, then the system's reason, so the user learns
  // what actually went wrong now that no spreadsheet program is involved.
  QString text = QString::fromUtf8(exporting::kWorkbookFailureMessage);
  if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
  boxes_.Error(owner, QString(), text);
}

}  // namespace zarvent::views
