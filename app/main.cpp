// zarvent: the scanner's window.
#include "MainWindowServices.h"
#include "QtMessageBoxes.h"
#include "StartUp.h"
#include "ZarventApplication.h"

int main(int argc, char** argv) {
  using namespace zarvent::app;
  ZarventApplication app(argc, argv);
  QtMessageBoxes boxes;
  app.SetBoxes(&boxes);
  return RunApplication(
      app, boxes, [&boxes] { return std::make_unique<TForm2>(MainWindowServices::System(boxes)); }, {});
}
