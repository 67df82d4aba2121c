#include "AboutWindowStep.h"

#include <QCoreApplication>
#include <QPointer>

#include "AboutWindow.h"

namespace zarvent::about {
namespace {
// Cleared by itself when the window is deleted, so a later request makes a new one.
QPointer<AboutWindow> theWindow;
}  // namespace

AboutWindow* CreateAboutWindow() {
  if (!theWindow) {
    // No parent window: the box must stay reachable while the main window
    // hides in the tray. Windows have to go before the application object does.
    theWindow = new AboutWindow;
    if (auto* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, theWindow, &QObject::deleteLater);
  }
  return theWindow;
}

void ShowAboutWindow() {
  AboutWindow* window = CreateAboutWindow();
  window->show();
  window->raise();
  window->activateWindow();
}

AboutWindow* ExistingAboutWindow() { return theWindow; }

void DestroyAboutWindow() { delete theWindow.data(); }

}  // namespace zarvent::about
