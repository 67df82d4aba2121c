#include "AboutWindowStep.h"

#include "TForm4.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// Cleared by itself when the window is deleted, so a later request makes a new one.
QPointer<TForm4> Form4;
}  // namespace

TForm4* CreateAboutWindow() {
  if (!Form4) {
    // No parent window: the box must stay reachable while the main window
    // hides in the tray. Windows have to go before the application object does.
    Form4 = new TForm4;
    if (auto* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, Form4, &QObject::deleteLater);
  }
  return Form4;
}

void ShowAboutWindow() {
  TForm4* form = CreateAboutWindow();
  form->show();
  form->raise();
  form->activateWindow();
}

TForm4* AboutWindow() { return Form4; }

void DestroyAboutWindow() { delete Form4.data(); }
