#include "SecondaryWindows.h"

#include <QLineEdit>

#include "ClassifiedWindow.h"
#include "ExportEntry.h"
#include "MainWindow.h"

namespace zarvent::app {

SecondaryWindows::SecondaryWindows(MainWindow& main, const views::ViewServices& services)
    : QObject(&main),
      main_(main),
      classified_(new views::ClassifiedWindow(main.Results(), services, &main)),
      mainExport_(std::make_unique<views::ExportEntry>(views::ExportWindow::Main,
                                                       services.newSaveDialog(), *services.boxes,
                                                       services.programFolder)) {
  connect(&main, &MainWindow::ClassifiedViewRequested, classified_, &views::ClassifiedWindow::Open);
  connect(&main, &MainWindow::ExportRequested, this, &SecondaryWindows::ExportMainResults);
}

SecondaryWindows::~SecondaryWindows() = default;

void SecondaryWindows::ExportMainResults() {
  mainExport_->Run(&main_, [this] {
    return views::ExportSource{exporting::MakeGrid(main_.Results().Grid()),
                               main_.FirstHostEdit()->text(), main_.LastHostEdit()->text()};
  });
}

SecondaryWindows* AttachSecondaryWindows(MainWindow& main) {
  return AttachSecondaryWindows(main, views::ViewServices::System(main.Boxes()));
}

SecondaryWindows* AttachSecondaryWindows(MainWindow& main, const views::ViewServices& services) {
  return new SecondaryWindows(main, services);
}

}  // namespace zarvent::app
