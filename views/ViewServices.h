#pragma once
// What the result windows' exports ask of the world outside them: message
// boxes and save dialogs. The program uses the real ones; tests put their own
// in.
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "MacAddress.h"
#include "SaveDialog.h"

class QWidget;

namespace zarvent::ui {
class MessageBoxes;
}

namespace zarvent::views {

struct ViewServices {
  ui::MessageBoxes* boxes = nullptr;
  // One dialog per window; each keeps its own folder and name.
  std::function<std::unique_ptr<SaveDialog>()> newSaveDialog;
  // Where the device inventory lies, asked at each use; null: none is kept.
  std::function<std::string()> inventoryPath;
  // A yes-or-no question before a step that loses something; true: yes.
  std::function<bool(QWidget* owner, const QString& title, const QString& text)> confirm;
  // Sends a Wake-on-LAN packet to the link of lastAddress; throws
  // wake::WakeError. Null: no waking.
  std::function<void(const probe::MacAddress& mac, const std::string& lastAddress)> sendWake;

  // Qt's save dialogs and question box, the inventory's default file and
  // the real Wake-on-LAN broadcast.
  static ViewServices System(ui::MessageBoxes& boxes);
};

}  // namespace zarvent::views
