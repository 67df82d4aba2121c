#pragma once
// Ties the main window to what it opens: the classified results window on a
// count-label click, the device list (whole, or filtered to a fact of the
// last scan or to some devices) from the inventory summary, the row menu,
// the tray menu and the notifications, and the main window's own export on
// its export button.
// The views know nothing of the main window; this is where they meet it.
#include <QObject>
#include <memory>

#include "Device.h"
#include "DeviceFilter.h"
#include "ViewServices.h"

namespace zarvent::views {
class ClassifiedWindow;
class DeviceListWindow;
class ExportEntry;
}  // namespace zarvent::views

namespace zarvent::app {

class MainWindow;

class SecondaryWindows : public QObject {
  Q_OBJECT
 public:
  // Creates the classified window hidden, owned by the main window, and
  // connects the main window's requests to it and to the export.
  SecondaryWindows(MainWindow& main, const views::ViewServices& services);
  ~SecondaryWindows() override;

  views::ClassifiedWindow* Classified() const { return classified_; }
  views::DeviceListWindow* Devices() const { return devices_; }
  // Shows the device list filtered to the devices of a fact of the last
  // judged scan (views::DeviceFact), and to filter.macs when it names any;
  // DeviceFact::All with no MACs shows every device.
  void ShowDevices(const views::DeviceFilter& filter = {});
  // Opens the device list on one device and its name-and-note dialog.
  void NameDevice(const probe::MacAddress& mac);
  // The main window's export button ("导出◇").
  void ExportMainResults();
  views::ExportEntry& MainExport() { return *mainExport_; }

 private:
  void WakeDevice(QWidget* owner, const inventory::Device& device);

  MainWindow& main_;
  views::ViewServices services_;
  views::ClassifiedWindow* classified_ = nullptr;
  views::DeviceListWindow* devices_ = nullptr;
  std::unique_ptr<views::ExportEntry> mainExport_;
};

// What start-up calls once the main window exists. The returned object is a
// child of the main window and goes with it.
SecondaryWindows* AttachSecondaryWindows(MainWindow& main);
SecondaryWindows* AttachSecondaryWindows(MainWindow& main, const views::ViewServices& services);

}  // namespace zarvent::app
