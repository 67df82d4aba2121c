#pragma once
// Modal message boxes with one OK button. Windows talk to this interface so a
// test can read what a box said instead of a person clicking it away.
#include <QString>

class QWidget;

namespace zarvent::ui {

enum class BoxIcon { None, Information, Warning, Error };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;

  // Returns when the user has closed the box. The text is the program's own,
  // "\r" included; how it is laid out is the box's business.
  virtual void Show(QWidget* owner, const QString& title, const QString& text, BoxIcon icon) = 0;

  void Information(QWidget* owner, const QString& title, const QString& text) {
    Show(owner, title, text, BoxIcon::Information);
  }
  void Error(QWidget* owner, const QString& title, const QString& text) {
    Show(owner, title, text, BoxIcon::Error);
  }
  // No icon, the application title as title.
  void Plain(QWidget* owner, const QString& text);
};

}  // namespace zarvent::ui
