#pragma once
// What the result windows' exports ask of the world outside them: message
// boxes, save dialogs and the program's folder. The program uses the real
// ones; tests put their own in.
#include <QString>
#include <functional>
#include <memory>

#include "SaveDialog.h"

namespace zarvent::ui {
class MessageBoxes;
}

namespace zarvent::views {

struct ViewServices {
  ui::MessageBoxes* boxes = nullptr;
  // The running executable's folder: export dialogs open here once one has
  // been confirmed.
  QString programFolder;
  // One dialog per window; each keeps its own folder and name.
  std::function<std::unique_ptr<SaveDialog>()> newSaveDialog;

  // Qt's save dialogs and the executable's folder.
  static ViewServices System(ui::MessageBoxes& boxes);
};

}  // namespace zarvent::views
