#pragma once
// The about box: a picture, a welcome line and the about text, typed out one
// piece every 100 ms each time the window is shown.
#include <QWidget>
#include <string>
#include <vector>

#include "AboutText.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace zarvent::about {

class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  // pieces: what each tick adds; the program's own about text unless told otherwise.
  explicit AboutWindow(QWidget* parent = nullptr, std::vector<std::string> pieces = AboutPieces());
  ~AboutWindow() override;

  void StartTyping();    // from an empty text box
  void StopTyping();     // the text box keeps what was typed
  void TypeNextPiece();  // one piece per tick; the tick after the last one stops

  // The piece typed last; -1 while not typing.
  int PieceIndex() const { return pieceIndex_; }
  int PieceCount() const { return static_cast<int>(pieces_.size()); }
  const std::vector<std::string>& Pieces() const { return pieces_; }
  const std::string& TypedText() const { return typed_; }

  // The parts tests look at.
  QLabel* Picture() const { return picture_; }
  QLineEdit* WelcomeEdit() const { return welcomeEdit_; }
  QPlainTextEdit* TextEdit() const { return textEdit_; }
  QTimer* TypingTimer() const { return typingTimer_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();

  std::vector<std::string> pieces_;
  int pieceIndex_ = -1;
  std::string typed_;

  // The window's parts; their object names are the designer's (README.md,
  // "Design names").
  QLabel* picture_ = nullptr;
  QLineEdit* welcomeEdit_ = nullptr;
  QPlainTextEdit* textEdit_ = nullptr;
  QTimer* typingTimer_ = nullptr;
};

}  // namespace zarvent::about
