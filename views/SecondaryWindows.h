#pragma once
// Ties the main window to what it opens: the classified results window on a
// count-label click, and the main window's own export on its export button.
#include <QObject>
#include <memory>

#include "ViewServices.h"

namespace zarvent::app {
class TForm2;
}

namespace zarvent::views {

class ExportEntry;
class TForm3;

class SecondaryWindows : public QObject {
  Q_OBJECT
 public:
  // Creates the classified window hidden, owned by the main window, and
  // connects the main window's requests to it and to the export.
  SecondaryWindows(app::TForm2& main, const ViewServices& services);
  ~SecondaryWindows() override;

  TForm3* Form3() const { return form3_; }
  // The main window's export button ("导出◇").
  void MainButton2Click();
  ExportEntry& MainExport() { return *mainExport_; }

 private:
  app::TForm2& main_;
  TForm3* form3_ = nullptr;
  std::unique_ptr<ExportEntry> mainExport_;
};

// What start-up calls once the main window exists. The returned object is a
// child of the main window and goes with it.
SecondaryWindows* AttachSecondaryWindows(app::TForm2& main);
SecondaryWindows* AttachSecondaryWindows(app::TForm2& main, const ViewServices& services);

}  // namespace zarvent::views
