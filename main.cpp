// zarvent, the scanner's window program: where its parts are made and tied
// together. The main window opens the classified window and exports its
// results (SecondaryWindows); the about window answers the status bar's link
// and the tray menu; the tray icon takes the minimised main window and, while
// it holds it, tells of the new devices and conflicts a scan found.
#include <malloc.h>

#include <QIcon>

#include "AboutWindowStep.h"
#include "DeviceNoticeTexts.h"
#include "MainWindowServices.h"
#include "QtMessageBoxes.h"
#include "QtTranslation.h"
#include "SecondaryWindows.h"
#include "StartUp.h"
#include "TrayController.h"
#include "ZarventApplication.h"

namespace {

using zarvent::app::MainWindow;

// Everything the main window opens, hidden until asked for.
void AttachToMainWindow(MainWindow& window) {
  zarvent::app::SecondaryWindows* secondary = zarvent::app::AttachSecondaryWindows(window);
  zarvent::about::CreateAboutWindow();
  QObject::connect(&window, &MainWindow::AboutRequested, [] { zarvent::about::ShowAboutWindow(); });
  auto* tray = new zarvent::app::TrayController(
      &window, [] { zarvent::about::ShowAboutWindow(); }, &window);
  tray->AddDevicesEntry([secondary] { secondary->ShowDevices(); });
  QObject::connect(&window, &MainWindow::DevicesJudged, tray,
                   [tray, &window](const zarvent::inventory::ScanChanges& changes) {
                     if (const auto& records = window.Results().Records())
                       tray->NotifyDevices(zarvent::texts::NoticedDevices(
                           *records, changes, zarvent::texts::KnownLabels(changes)));
                   });
  // A click on the notice opens the device list on the devices it named.
  QObject::connect(tray, &zarvent::app::TrayController::NoticedDevicesRequested, secondary,
                   [secondary](const zarvent::app::NoticeTarget& target) {
                     zarvent::views::DeviceFilter filter;
                     filter.macs.insert(target.macs.begin(), target.macs.end());
                     secondary->ShowDevices(filter);
                   });
}

}  // namespace

int main(int argc, char** argv) {
  // Name lookups run on short-lived threads; one allocator arena per thread
  // keeps memory that a scan no longer needs. Two arenas are plenty here.
  mallopt(M_ARENA_MAX, 2);
  zarvent::app::ZarventApplication app(argc, argv);
  app.setWindowIcon(QIcon(QStringLiteral(":/zarvent/zarvent.png")));
  zarvent::ui::InstallQtChineseTranslation(app);
  zarvent::ui::QtMessageBoxes boxes;
  app.SetBoxes(&boxes);
  return zarvent::app::RunApplication(
      app, boxes,
      [&boxes] {
        return std::make_unique<MainWindow>(zarvent::app::MainWindowServices::System(boxes));
      },
      AttachToMainWindow);
}
