#pragma once
// The message boxes the user sees.
#include "MessageBoxes.h"

namespace zarvent::ui {

class QtMessageBoxes : public MessageBoxes {
 public:
  void Show(QWidget* owner, const QString& title, const QString& text, BoxIcon icon) override;
};

// A lone carriage return breaks the line in the program's texts; Qt only
// breaks at "\n".
QString DisplayText(const QString& text);

}  // namespace zarvent::ui
