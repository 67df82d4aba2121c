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
  // Name lookups run on short-lived threads; one allocator arena per thread
  // keeps memory that a scan no longer needs. Two arenas are plenty here.
  mallopt(M_ARENA_MAX, 2);
  ZarventApplication app(argc, argv);
  app.setWindowIcon(QIcon(QStringLiteral(":/zarvent/zarvent.png")));
  QtMessageBoxes boxes;
  app.SetBoxes(&boxes);
  auto createSecondary = [](TForm2& form) {
    zarvent::views::AttachSecondaryWindows(form);
    CreateAboutWindow();
    QObject::connect(&form, &TForm2::AboutRequested, [] { ShowAboutWindow(); });
    new TrayController(
        &form, [] { ShowAboutWindow(); }, &form);
  };
  return RunApplication(
      app, boxes, [&boxes] { return std::make_unique<TForm2>(MainWindowServices::System(boxes)); },
      createSecondary);
}
