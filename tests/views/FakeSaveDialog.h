#pragma once
// A save dialog without a person: it notes how it was opened and answers
// with the next name of its list (no name left, or an empty optional: cancel).
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "DeviceInventory.h"
#include "SaveDialog.h"
#include "ViewServices.h"

namespace zarvent::testing {

class FakeSaveDialog : public views::SaveDialog {
 public:
  struct Opening {
    QString initialDir;
    QString fileName;
  };

  bool Execute(QWidget*) override {
    openings.push_back({InitialDir, FileName});
    if (whileOpen) whileOpen();
    if (answers.empty()) return false;
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    if (!answer) return false;
    FileName = *answer;
    return true;
  }

  std::deque<std::optional<QString>> answers;
  std::vector<Opening> openings;
  std::function<void()> whileOpen;
};

inline FakeSaveDialog& FakeOf(views::SaveDialog& dialog) {
  return dynamic_cast<FakeSaveDialog&>(dialog);
}

inline views::ViewServices FakeViewServices(ui::MessageBoxes& boxes) {
  views::ViewServices services;
  services.boxes = &boxes;
  services.newSaveDialog = [] { return std::make_unique<FakeSaveDialog>(); };
  // The tests' own state folder holds it.
  services.inventoryPath = [] { return inventory::DeviceInventory::DefaultPath(); };
  return services;
}

}  // namespace zarvent::testing
