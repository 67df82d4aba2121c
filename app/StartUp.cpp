#include "StartUp.h"

#include "HelperProcess.h"

#include "ApplicationTitle.h"
#include "EchoComponent.h"
#include "SystemErrorTexts.h"

#include <string>

namespace zarvent::app {

std::unique_ptr<MainWindow> CreateWindows(ui::MessageBoxes& boxes,
                                          const MainWindowFactory& createMain,
                                          const SecondaryWindowsFactory& createSecondary) {
  QCoreApplication::setApplicationName(ui::kApplicationTitle);
  try {
    std::unique_ptr<MainWindow> window = createMain();
    if (createSecondary) createSecondary(*window);
    return window;
  } catch (const EchoUnavailable& e) {
    // Tell the user how to let the program ping, not only that it cannot;
    // a shortage or a failed helper is told as it is: no setting mends it.
    const std::string next = e.Reason().IsMissingPermission()
                                 ? texts::IcmpPrivilegeHint(probe::DefaultHelperPath())
                                 : texts::SystemErrorText(e.Reason());
    boxes.Error(nullptr, ui::kApplicationTitle,
                QString::fromUtf8(e.what()) + QLatin1Char('\n') + QString::fromStdString(next));
  } catch (const std::exception& e) {
    boxes.Error(nullptr, ui::kApplicationTitle, QString::fromUtf8(e.what()));
  }
  return nullptr;
}

int RunApplication(QApplication& app, ui::MessageBoxes& boxes, const MainWindowFactory& createMain,
                   const SecondaryWindowsFactory& createSecondary) {
  // The main window's close ends the program; hiding it in the tray and then
  // closing the about window must not.
  app.setQuitOnLastWindowClosed(false);
  std::unique_ptr<MainWindow> window = CreateWindows(boxes, createMain, createSecondary);
  if (!window) return 1;
  window->show();
  app.exec();
  return 0;
}

}  // namespace zarvent::app
