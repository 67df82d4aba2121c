#pragma once
// What the result windows' exports ask of the world outside them: message
// boxes and save dialogs. The program uses the real ones; tests put their own
// in.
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
  // One dialog per window; each keeps its own folder and name.
  std::function<std::unique_ptr<SaveDialog>()> newSaveDialog;

  // Qt's save dialogs.
  static ViewServices System(ui::MessageBoxes& boxes);
};

}  // namespace zarvent::views
