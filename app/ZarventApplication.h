#pragma once
// The application object: an exception that escapes an event handler is shown
// in an error box and the program goes on.
#include <QApplication>

#include "MessageBoxes.h"

namespace zarvent::app {

class ZarventApplication : public QApplication {
 public:
  ZarventApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  void SetBoxes(ui::MessageBoxes* boxes) { boxes_ = boxes; }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  ui::MessageBoxes* boxes_ = nullptr;
};

}  // namespace zarvent::app
