#include "QtSaveDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "ExportDialogTexts.h"

namespace zarvent::views {

namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

void ConfigureExportDialog(QFileDialog& dialog) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's own dialog: it shows the choices' labels exactly as written, and a
  // label such as "TextFile(*.txt)" would otherwise be read as its own pattern.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  QStringList filters;
  for (const auto& choice : kDialogChoices)
    filters << FromView(choice.label) + QStringLiteral(" (") + FromView(choice.pattern) +
                   QLatin1Char(')');
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.front());
  dialog.setDefaultSuffix(QString::fromUtf8(kDialogDefaultExtension));
}

bool QtSaveDialog::Execute(QWidget* owner) {
  QFileDialog dialog(owner);
  ConfigureExportDialog(dialog);
  if (!InitialDir.isEmpty()) dialog.setDirectory(InitialDir);
  if (!FileName.isEmpty()) dialog.selectFile(FileName);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  FileName = chosen.front();
  return true;
}

}  // namespace zarvent::views
