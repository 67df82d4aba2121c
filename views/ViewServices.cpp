#include "ViewServices.h"

#include "QtSaveDialog.h"

namespace zarvent::views {

ViewServices ViewServices::System(ui::MessageBoxes& boxes) {
  ViewServices services;
  services.boxes = &boxes;
  services.newSaveDialog = [] { return std::make_unique<QtSaveDialog>(); };
  return services;
}

}  // namespace zarvent::views
