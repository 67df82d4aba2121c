/*
 * Connects the main window's two request signals to their handlers, one opening the classified
 * window and the other exporting the main results through an ExportEntry built once and used again
 * for each export.
 */
#include "SecondaryWindows.h"

#include <QLineEdit>

#include "ClassifiedWindow.h"
#include "ExportEntry.h"
#include "MainWindow.h"

namespace zarvent::views {

SecondaryWindows::SecondaryWindows(app::MainWindow& main, const ViewServices& services)
    : QObject(&main),
      main_(main),
      classified_(new ClassifiedWindow(main.Results(), services, &main)),
      mainExport_(std::make_unique<ExportEntry>(ExportWindow::Main, services.newSaveDialog(),
                                                *services.boxes, services.programFolder)) {
  connect(&main, &app::MainWindow::ClassifiedViewRequested, classified_, &ClassifiedWindow::Open);
  connect(&main, &app::MainWindow::ExportRequested, this, &SecondaryWindows::ExportMainResults);
}

// Defined here because the header only declares ExportEntry, and the unique_ptr needs the complete
// type to delete it.
SecondaryWindows::~SecondaryWindows() = default;

void SecondaryWindows::ExportMainResults() {
  // The grid and both host fields are read when Run calls this, not when the signal is connected.
  mainExport_->Run(&main_, [this] {
    return ExportSource{exporting::MakeGrid(main_.Results().Grid()), main_.FirstHostEdit()->text(),
                        main_.LastHostEdit()->text()};
  });
}

SecondaryWindows* AttachSecondaryWindows(app::MainWindow& main) {
  return AttachSecondaryWindows(main, ViewServices::System(main.Boxes()));
}

SecondaryWindows* AttachSecondaryWindows(app::MainWindow& main, const ViewServices& services) {
  return new SecondaryWindows(main, services);
}

}  // namespace zarvent::views
