/*
 * Centres a window, either at once or through an event filter that waits for its first show.
 */
#include "WindowPlacement.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace zarvent::ui {
namespace {

// Watches one window for its first show event, centres it then and goes.
class FirstShowCentring : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      CentreOnScreen(*static_cast<QWidget*>(watched));
      watched->removeEventFilter(this);
      // Not a plain delete: the filter is still inside its own eventFilter here.
      deleteLater();
    }
    // The window still handles the event itself.
    return false;
  }
};

}  // namespace

void CentreOnScreen(QWidget& window) {
  QScreen* s = window.screen();
  if (!s) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(s->availableGeometry().center());
  window.move(frame.topLeft());
}

void CentreOnFirstShow(QWidget& window) {
  // The window owns the filter, so a window never shown still frees it.
  window.installEventFilter(new FirstShowCentring(&window));
}

}  // namespace zarvent::ui
