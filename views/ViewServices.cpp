/*
 * Fills a ViewServices with the program's real dialogs, inventory path and wake function, each
 * stored as a callable.
 */
#include "ViewServices.h"

#include <QMessageBox>

#include "DeviceInventory.h"

#include "QtSaveDialog.h"
#include "WakeOnLan.h"

namespace zarvent::views {

ViewServices ViewServices::System(ui::MessageBoxes& boxes) {
  ViewServices services;
  // Kept as a plain pointer, so the boxes must outlive every user of the services.
  services.boxes = &boxes;
  services.newSaveDialog = [] { return std::make_unique<QtSaveDialog>(); };
  services.inventoryPath = [] { return inventory::DeviceInventory::DefaultPath(); };
  services.confirm = [](QWidget* owner, const QString& title, const QString& text) {
    // Plain: the question may hold a name from the network.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    // Enter pressed without thought answers No.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  };
  services.sendWake = wake::SendWake;
  return services;
}

}  // namespace zarvent::views
