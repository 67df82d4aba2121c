// zarvent: the scanner's window.
#include <malloc.h>

#include <QIcon>

#include "AboutWindowStep.h"
#include "MainWindowServices.h"
#include "QtMessageBoxes.h"
#include "SecondaryWindows.h"
#include "StartUp.h"
#include "TrayController.h"
#include "ZarventApplication.h"

int main(int argc, char** argv) {
  using namespace zarvent::app;
  using namespace zarvent::about;
  // Name lookups run on short-lived threads; one allocator arena per thread
  // keeps memory that a scan no longer needs. Two arenas are plenty here.
  mallopt(M_ARENA_MAX, 2);
  ZarventApplication app(argc, argv);
  app.setWindowIcon(QIcon(QStringLiteral(":/zarvent/zarvent.png")));
  QtMessageBoxes boxes;
  app.SetBoxes(&boxes);
  auto createSecondary = [](MainWindow& window) {
    zarvent::views::AttachSecondaryWindows(window);
    CreateAboutWindow();
    QObject::connect(&window, &MainWindow::AboutRequested, [] { ShowAboutWindow(); });
    new TrayController(
        &window, [] { ShowAboutWindow(); }, &window);
  };
  return RunApplication(
      app, boxes,
      [&boxes] { return std::make_unique<MainWindow>(MainWindowServices::System(boxes)); },
      createSecondary);
}
