#pragma once
// Ties the main window to what it opens: the classified results window on a
// count-label click, and the main window's own export on its export button.
#include <QObject>
#include <memory>

#include "ViewServices.h"

namespace zarvent::app {
class MainWindow;
}

namespace zarvent::views {

class ExportEntry;
class ClassifiedWindow;

class SecondaryWindows : public QObject {
  Q_OBJECT
 public:
  // Creates the classified window hidden, owned by the main window, and
  // connects the main window's requests to it and to the export.
  SecondaryWindows(app::MainWindow& main, const ViewServices& services);
  ~SecondaryWindows() override;

  ClassifiedWindow* Classified() const { return classified_; }
  // The main window's export button ("导出◇").
  void ExportMainResults();
  ExportEntry& MainExport() { return *mainExport_; }

 private:
  app::MainWindow& main_;
  ClassifiedWindow* classified_ = nullptr;
  std::unique_ptr<ExportEntry> mainExport_;
};

// What start-up calls once the main window exists. The returned object is a
// child of the main window and goes with it.
SecondaryWindows* AttachSecondaryWindows(app::MainWindow& main);
SecondaryWindows* AttachSecondaryWindows(app::MainWindow& main, const ViewServices& services);

}  // namespace zarvent::views
