/*
 * Shows a fixed-size box whose text grows by one piece per timer tick. The constructor builds the
 * controls and the stopped timer; a showing that the program asked for centres the window and
 * starts the typing, and closing it stops the timer. Each tick adds a piece to typed_, the UTF-8
 * text so far, and the text box is refilled from that. pieceIndex_ ties the steps together: it is
 * -1 at rest and otherwise names the piece typed last.
 */
#include "AboutWindow.h"

#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTimer>

#include "PaletteShades.h"
#include "WindowFont.h"
#include "WindowPlacement.h"

namespace zarvent::about {

AboutWindow::AboutWindow(QWidget* parent, std::vector<std::string> pieces)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      pieces_(std::move(pieces)) {
  setObjectName(QStringLiteral("Form4"));
  setFixedSize(350, 250);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  setFont(ui::WindowFont());
  setWindowIcon(QIcon(QStringLiteral(":/zarvent/zarvent.png")));
  // Closing the box while the main window sits in the tray must not end the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Has to come before the title, which is made from the text of welcomeEdit_.
  CreateControls();
  setWindowTitle(QStringLiteral("[关于]-") + welcomeEdit_->text().trimmed());
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::CreateControls() {
  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("Image1"));
  // Larger than the window on purpose: 524 x 305 at (-91, -55) reaches from beyond the left and
  // top edges to x = 433 and y = 250, so the 350 x 250 window shows a cut-out of it.
  picture_->setGeometry(-91, -55, 524, 305);
  picture_->setAlignment(Qt::AlignCenter);
  const QPixmap picture(QStringLiteral(":/zarvent/about.jpg"));
  if (!picture.isNull())
    picture_->setPixmap(
        picture.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

  welcomeEdit_ = new QLineEdit(QStringLiteral("欢迎使用Zarvent软件"), this);
  welcomeEdit_->setObjectName(QStringLiteral("Edit1"));
  welcomeEdit_->setGeometry(121, 192, 106, 21);
  welcomeEdit_->setReadOnly(true);
  welcomeEdit_->setFrame(false);

  textEdit_ = new QPlainTextEdit(QStringLiteral("Memo1"), this);  // cleared when typing starts
  textEdit_->setObjectName(QStringLiteral("Memo1"));
  textEdit_->setGeometry(0, 143, 350, 107);
  textEdit_->setReadOnly(true);
  textEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont quartz;
  quartz.setFamilies({QStringLiteral("Quartz MS"), QStringLiteral("Noto Sans CJK SC")});
  quartz.setPixelSize(14);
  textEdit_->setFont(quartz);
  // The frame colour, where it reads on the memo's background; a dark
  // palette's shadow is as dark as its base.
  QPalette textColours = textEdit_->palette();
  const QColor shadow = textColours.color(QPalette::Shadow);
  const QColor base = textColours.color(QPalette::Base);
  // With a smaller difference, say 0.05 against 0.02, the palette's own text colour stays, since
  // the shadow colour would be hard to read.
  if (std::abs(ui::RelativeLuminance(shadow) - ui::RelativeLuminance(base)) >= 0.4)
    textColours.setColor(QPalette::Text, shadow);
  textEdit_->setPalette(textColours);

  typingTimer_ = new QTimer(this);
  typingTimer_->setObjectName(QStringLiteral("Timer1"));
  typingTimer_->setInterval(100);
  connect(typingTimer_, &QTimer::timeout, this, &AboutWindow::TypeNextPiece);
}

void AboutWindow::StartTyping() {
  welcomeEdit_->setFocus();
  // TypeNextPiece counts up before it reads, so -1 makes piece 0 the first one, 100 ms from now.
  // Calling this while typing starts over from the beginning.
  pieceIndex_ = -1;
  textEdit_->clear();
  typed_.clear();
  typingTimer_->start();
}

void AboutWindow::StopTyping() {
  pieceIndex_ = -1;
  typingTimer_->stop();
}

void AboutWindow::TypeNextPiece() {
  ++pieceIndex_;
  // With three pieces, ticks one to three type pieces 0 to 2 and the fourth finds 3 >= 3 and
  // stops. An empty list stops at the first tick.
  if (pieceIndex_ >= PieceCount()) {
    StopTyping();
    return;
  }
  // Bytes are gathered first and decoded as a whole, so a character split between two pieces would
  // still come out right once both are in.
  typed_ += pieces_[static_cast<std::size_t>(pieceIndex_)];
  // The text keeps its CR LF line ends; the text box wants bare line feeds.
  textEdit_->setPlainText(QString::fromUtf8(typed_.data(), static_cast<qsizetype>(typed_.size()))
                              .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  welcomeEdit_->setFocus();
}

void AboutWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring from the taskbar is not a new showing: the typing goes on undisturbed.
  if (event->spontaneous()) return;
  ui::CentreOnScreen(*this);
  StartTyping();
}

void AboutWindow::closeEvent(QCloseEvent* event) {
  // Closing merely hides the window unless it is set to delete itself, so a running timer would go
  // on typing unseen.
  StopTyping();
  QWidget::closeEvent(event);
}

}  // namespace zarvent::about
