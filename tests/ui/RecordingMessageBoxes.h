#pragma once
// Message boxes for tests: each box is recorded and closes at once, as if
// the user had pressed OK.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "MessageBoxes.h"

namespace zarvent::ui {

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
  }

  std::vector<Box> shown;
};

}  // namespace zarvent::ui
