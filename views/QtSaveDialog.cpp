#include "QtSaveDialog.h"

#include <QFileDialog>
#include <QStringList>

#include "ExportDialogTexts.h"

namespace zarvent::views {

namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString FilterOf(const DialogChoice& choice) {
  return FromView(choice.label) + QStringLiteral(" (") + FromView(choice.pattern) +
         QLatin1Char(')');
}

// The choice a dialog names as selected: by its filter, or (details hidden,
// in some Qt versions) by its label alone.
const DialogChoice* ChoiceNamed(const QString& selected) {
  for (const DialogChoice& choice : kDialogChoices)
    if (selected == FilterOf(choice) || selected == FromView(choice.label)) return &choice;
  return nullptr;
}

// "xls" of "*.xls".
QString ExtensionOf(const DialogChoice& choice) {
  return FromView(choice.pattern.substr(choice.pattern.find('.') + 1));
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
  for (const auto& choice : kDialogChoices) filters << FilterOf(choice);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.front());
  dialog.setDefaultSuffix(ExtensionOf(kDialogChoices.front()));
  // As the platforms' own save dialogs: a name typed without an extension gets
  // the chosen kind's, before the dialog asks about replacing that file. A
  // typed extension stays and decides the format.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog] {
    if (const DialogChoice* choice = ChoiceNamed(dialog.selectedNameFilter()))
      dialog.setDefaultSuffix(ExtensionOf(*choice));
  });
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
