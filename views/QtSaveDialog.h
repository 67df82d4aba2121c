#pragma once
// The save dialog the user sees: the three file kinds, the chosen kind's
// extension appended to a name without one, and a question before an
// existing file is replaced.
#include "SaveDialog.h"

class QFileDialog;

namespace zarvent::views {

class QtSaveDialog : public SaveDialog {
 public:
  bool Execute(QWidget* owner) override;
};

// The settings every export dialog carries, apart from its folder and name.
void ConfigureExportDialog(QFileDialog& dialog);

}  // namespace zarvent::views
