#pragma once
// The dialog that edits the user's name (up to 64 characters) and note (up
// to 1000) for one device. It checks them as the inventory does and, for a
// name or note it refuses, says why and stays open: nothing is saved.
#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zarvent::views {

class DeviceLabelDialog : public QDialog {
  Q_OBJECT
 public:
  // who: the device as the title names it (plain text).
  DeviceLabelDialog(const QString& who, const std::string& label, const std::string& note,
                    QWidget* parent = nullptr);

  std::string Label() const;
  std::string Note() const;

  QLineEdit* LabelEdit() const { return labelEdit_; }
  QPlainTextEdit* NoteEdit() const { return noteEdit_; }
  QLabel* ProblemLabel() const { return problemLabel_; }
  QPushButton* SaveButton() const { return saveButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 public slots:
  // Accepts only a name and note the inventory takes.
  void accept() override;

 private:
  QLineEdit* labelEdit_ = nullptr;
  QPlainTextEdit* noteEdit_ = nullptr;
  QLabel* problemLabel_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace zarvent::views
