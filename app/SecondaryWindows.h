#pragma once
// Ties the main window to what it opens: the classified results window on a
// count-label click, the gone devices' list from the inventory summary or the
// row menu, and the main window's own export on its export button.
// The views know nothing of the main window; this is where they meet it.
#include <QObject>
#include <memory>

#include "ViewServices.h"

namespace zarvent::views {
class ClassifiedWindow;
class ExportEntry;
class GoneDevicesWindow;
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
  views::GoneDevicesWindow* GoneDevices() const { return goneDevices_; }
  // The main window's export button ("导出◇").
  void ExportMainResults();
  views::ExportEntry& MainExport() { return *mainExport_; }

 private:
  MainWindow& main_;
  views::ClassifiedWindow* classified_ = nullptr;
  views::GoneDevicesWindow* goneDevices_ = nullptr;
  std::unique_ptr<views::ExportEntry> mainExport_;
};

// What start-up calls once the main window exists. The returned object is a
// child of the main window and goes with it.
SecondaryWindows* AttachSecondaryWindows(MainWindow& main);
SecondaryWindows* AttachSecondaryWindows(MainWindow& main, const views::ViewServices& services);

}  // namespace zarvent::app
