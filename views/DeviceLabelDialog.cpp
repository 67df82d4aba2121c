/*
 * Builds a form with a one-line name, a note of several lines and a hidden line for problems. The
 * save button leads to accept, which reads both fields through Label and Note and lets
 * inventory::CheckLabel judge them. A refusal shows its reason and leaves the dialog open;
 * otherwise QDialog::accept closes it, and Label and Note still return the accepted texts.
 */
#include "DeviceLabelDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DeviceLabel.h"
#include "LabelTexts.h"
#include "WindowFont.h"

namespace zarvent::views {

DeviceLabelDialog::DeviceLabelDialog(const QString& who, const std::string& label,
                                     const std::string& note, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("DeviceLabelDialog"));
  setWindowTitle(QStringLiteral("命名设备：") + who);
  setFont(ui::WindowFont());
  auto* deviceLabel = new QLabel(who, this);
  // Left to itself, QLabel would guess the format and draw markup found in the device's name.
  deviceLabel->setTextFormat(Qt::PlainText);
  labelEdit_ = new QLineEdit(QString::fromStdString(label), this);
  labelEdit_->setObjectName(QStringLiteral("LabelEdit"));
  noteEdit_ = new QPlainTextEdit(QString::fromStdString(note), this);
  noteEdit_->setObjectName(QStringLiteral("NoteEdit"));
  // Tab moves on to the next control instead of typing a tab into the note.
  noteEdit_->setTabChangesFocus(true);
  problemLabel_ = new QLabel(this);
  problemLabel_->setObjectName(QStringLiteral("LabelProblem"));
  problemLabel_->setTextFormat(Qt::PlainText);
  problemLabel_->setWordWrap(true);
  problemLabel_->hide();
  saveButton_ = new QPushButton(QStringLiteral("确定"), this);
  // Enter in the name field presses this button, so it passes the same check.
  saveButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("取消"), this);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("设备："), deviceLabel);
  form->addRow(QStringLiteral("名称（最多64个字符）："), labelEdit_);
  form->addRow(QStringLiteral("备注（最多1000个字符）："), noteEdit_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(saveButton_);
  buttons->addWidget(cancelButton_);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(problemLabel_);
  column->addLayout(buttons);

  connect(saveButton_, &QPushButton::clicked, this, &DeviceLabelDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

std::string DeviceLabelDialog::Label() const { return labelEdit_->text().toStdString(); }

std::string DeviceLabelDialog::Note() const { return noteEdit_->toPlainText().toStdString(); }

// Overrides QDialog's slot, so the dialog closes as accepted only after the check; cancelling goes
// to reject and skips it.
void DeviceLabelDialog::accept() {
  if (const auto problem = inventory::CheckLabel(Label(), Note())) {
    problemLabel_->setText(QString::fromStdString(texts::LabelRefusedText(*problem)));
    problemLabel_->show();
    return;
  }
  // Takes away the reason left by an earlier refusal.
  problemLabel_->hide();
  QDialog::accept();
}

}  // namespace zarvent::views
