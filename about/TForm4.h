#pragma once

#include <QWidget>

#include "AboutText.h"

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

// The about box: a picture, a welcome line and the about text, typed out one
// piece every 100 ms each time the window is shown.
class TForm4 : public QWidget {
  Q_OBJECT

 public:
  // pieces: what each tick adds; the program's own about text unless told otherwise.
  explicit TForm4(QWidget* parent = nullptr, std::vector<std::string> pieces = AboutPieces());
  ~TForm4() override;

  QLabel* Image1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QTimer* Timer1 = nullptr;

  int PieceIndex = -1;      // piece shown last; -1 while not typing
  int LastPieceIndex = -1;  // number of pieces - 1

  const std::string& typedText() const { return typed_; }
  const std::vector<std::string>& aboutPieces() const { return pieces_; }

 public slots:
  void Button1Click();  // start typing from an empty memo
  void Button2Click();  // stop typing; the memo keeps what was typed
  void Timer1Timer();   // one piece per tick

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate(std::vector<std::string> pieces);

  std::string typed_;
  std::vector<std::string> pieces_;
};
