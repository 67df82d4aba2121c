#include "SecondaryWindows.h"

#include <QLineEdit>

#include "ExportEntry.h"
#include "TForm2.h"
#include "TForm3.h"

namespace zarvent::views {

SecondaryWindows::SecondaryWindows(app::TForm2& main, const ViewServices& services)
    : QObject(&main),
      main_(main),
      form3_(new TForm3(main.Results(), services, &main)),
      mainExport_(std::make_unique<ExportEntry>(ExportWindow::Main, services.newSaveDialog(),
                                                *services.boxes, services.programFolder)) {
  connect(&main, &app::TForm2::ClassifiedViewRequested, form3_, &TForm3::Open);
  connect(&main, &app::TForm2::ExportRequested, this, &SecondaryWindows::MainButton2Click);
}

SecondaryWindows::~SecondaryWindows() = default;

void SecondaryWindows::MainButton2Click() {
  mainExport_->Run(&main_, [this] {
    return ExportSource{exporting::MakeGrid(main_.Results().Grid()), main_.Edit1->text(),
                        main_.Edit2->text()};
  });
}

SecondaryWindows* AttachSecondaryWindows(app::TForm2& main) {
  return AttachSecondaryWindows(main, ViewServices::System(main.Boxes()));
}

SecondaryWindows* AttachSecondaryWindows(app::TForm2& main, const ViewServices& services) {
  return new SecondaryWindows(main, services);
}

}  // namespace zarvent::views
