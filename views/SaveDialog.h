#pragma once
// A window's save dialog as the export sees it: it remembers its folder and
// file name between exports, and tells whether the user confirmed a name.
// Tests put in their own, so no person has to pick a file.
#include <QString>

class QWidget;

namespace zarvent::views {

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;

  // Modal. Opens in InitialDir with FileName in the name box (either may be
  // empty); on confirmation FileName holds the full chosen name and true
  // comes back. Cancelling leaves FileName as it was.
  virtual bool Execute(QWidget* owner) = 0;

  QString InitialDir;
  QString FileName;
};

}  // namespace zarvent::views
