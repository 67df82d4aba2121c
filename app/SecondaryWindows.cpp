#include "SecondaryWindows.h"

#include "ClassifiedWindow.h"
#include "ExportEntry.h"
#include "GoneDevicesWindow.h"
#include "MainWindow.h"
#include "ScanTexts.h"

namespace zarvent::app {

SecondaryWindows::SecondaryWindows(MainWindow& main, const views::ViewServices& services)
    : QObject(&main),
      main_(main),
      classified_(new views::ClassifiedWindow(main.Results(), services, &main)),
      goneDevices_(new views::GoneDevicesWindow(services, &main)),
      mainExport_(std::make_unique<views::ExportEntry>(views::ExportWindow::Main,
                                                       services.newSaveDialog(),
                                                       *services.boxes)) {
  connect(&main, &MainWindow::ClassifiedViewRequested, classified_, &views::ClassifiedWindow::Open);
  connect(&main, &MainWindow::ExportRequested, this, &SecondaryWindows::ExportMainResults);
  connect(&main, &MainWindow::DevicesJudged, goneDevices_,
          [this](const inventory::ScanChanges& changes) {
            goneDevices_->SetDevices(changes.gone, changes.goneLeftOut);
          });
  connect(&main, &MainWindow::GoneDevicesRequested, goneDevices_, &views::GoneDevicesWindow::Open);
}

SecondaryWindows::~SecondaryWindows() = default;

void SecondaryWindows::ExportMainResults() {
  mainExport_->Run(&main_, [this] {
    views::ExportSource source{
        scan::ResultRows(main_.Results().Shown(), scan::RowNumbers::OfTheScan), std::nullopt};
    // The header and a row for every address of the scan's range, scanned
    // yet or not.
    if (const int addresses = main_.ScannedAddressCount(); addresses > 0)
      source.workbookRows = static_cast<std::uint64_t>(addresses) + 1;
    return source;
  });
}

SecondaryWindows* AttachSecondaryWindows(MainWindow& main) {
  return AttachSecondaryWindows(main, views::ViewServices::System(main.Boxes()));
}

SecondaryWindows* AttachSecondaryWindows(MainWindow& main, const views::ViewServices& services) {
  return new SecondaryWindows(main, services);
}

}  // namespace zarvent::app
