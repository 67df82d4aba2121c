#pragma once
// Message boxes for tests: each box is recorded and closes at once. An
// optional hook runs while the box would be open (as a modal box would let the
// event loop run).
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "MessageBoxes.h"

namespace zarvent::app {

class RecordingMessageBoxes : public MessageBoxes {
 public:
  struct Box {
    QPointer<QWidget> owner;
    QString title;
    QString text;
    BoxIcon icon = BoxIcon::None;
  };

  void Show(QWidget* owner, const QString& title, const QString& text, BoxIcon icon) override {
    shown.push_back(Box{owner, title, text, icon});
    if (whileOpen) whileOpen(shown.back());
  }

  std::vector<Box> shown;
  std::function<void(const Box&)> whileOpen;
};

}  // namespace zarvent::app
