/*
 * Shows a fixed-size box and types its text into Memo1 piece by piece. The constructor creates the
 * controls and then hands the pieces to FormCreate, which needs Edit1 and Timer1 to exist. Showing
 * the window runs Button1Click, each timeout runs Timer1Timer, and Button2Click ends the typing,
 * either after the last piece or on closing. PieceIndex and typed_ carry the progress from tick to
 * tick.
 */
#include "TForm4.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

TForm4::TForm4(QWidget* parent, std::vector<std::string> pieces)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(QStringLiteral("关于"));
  setFixedSize(350, 250);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(11);
  setFont(tahoma);
  setWindowIcon(QIcon(QStringLiteral(":/zarvent/zarvent.png")));
  // Closing the box while the main window sits in the tray must not end the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  // The label reaches past the window's left and top edges and, at -91 + 524 = 433, past its right
  // one; the window clips it to the middle part of the picture.
  Image1->setGeometry(-91, -55, 524, 305);
  Image1->setAlignment(Qt::AlignCenter);
  const QPixmap picture(QStringLiteral(":/zarvent/about.jpg"));
  // If the picture cannot be loaded, the label stays empty and the rest of the box works as usual.
  if (!picture.isNull())
    Image1->setPixmap(
        picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

  Edit1 = new QLineEdit(QStringLiteral("欢迎使用Zarvent软件"), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(121, 192, 106, 21);
  Edit1->setReadOnly(true);
  Edit1->setFrame(false);

  Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(0, 143, 350, 107);
  Memo1->setReadOnly(true);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont quartz;
  quartz.setFamilies({QStringLiteral("Quartz MS"), QStringLiteral("Noto Sans CJK SC")});
  quartz.setPixelSize(14);
  Memo1->setFont(quartz);
  QPalette memoColours = Memo1->palette();
  memoColours.setColor(QPalette::Text, memoColours.color(QPalette::Shadow));  // the frame colour
  Memo1->setPalette(memoColours);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TForm4::Timer1Timer);

  // Runs last because it reads Edit1 and stops Timer1; it also replaces the short title set above.
  FormCreate(std::move(pieces));
}

TForm4::~TForm4() = default;

void TForm4::FormCreate(std::vector<std::string> pieces) {
  setWindowTitle(QStringLiteral("[关于]-") + Edit1->text().trimmed());
  Timer1->stop();
  pieces_ = std::move(pieces);
  // The cast comes before the subtraction, so an empty list gives -1 rather than a wrapped
  // unsigned value. This must stay in step with pieces_, because Timer1Timer relies on it alone to
  // keep its index inside the vector.
  LastPieceIndex = static_cast<int>(pieces_.size()) - 1;
}

void TForm4::Button1Click() {
  Edit1->setFocus();
  // One before the first piece, as Timer1Timer increments before it reads.
  PieceIndex = -1;
  Memo1->clear();
  typed_.clear();
  Timer1->start();
}

void TForm4::Button2Click() {
  PieceIndex = -1;
  Timer1->stop();
}

void TForm4::Timer1Timer() {
  ++PieceIndex;
  // For three pieces LastPieceIndex is 2, so the fourth tick arrives with 3, adds nothing and
  // stops the timer. With no pieces the first tick does so, as 0 > -1.
  if (PieceIndex > LastPieceIndex) {
    Button2Click();
    return;
  }
  typed_ += pieces_[static_cast<std::size_t>(PieceIndex)];
  // The text keeps its CR LF line ends; the text box wants bare line feeds.
  Memo1->setPlainText(QString::fromUtf8(typed_.data(), static_cast<qsizetype>(typed_.size()))
                          .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  Edit1->setFocus();
}

void TForm4::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring from the taskbar is not a new showing: the typing goes on undisturbed.
  if (event->spontaneous()) return;
  // On an available area of 1920 x 1040 at the origin the centres are (959, 519) and (174, 124),
  // which puts the window at (785, 395). Without a screen it stays where it is.
  if (const QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
  Button1Click();
}

void TForm4::closeEvent(QCloseEvent* event) {
  // The object can outlive the closing and be shown again, so the timer must not run on while it
  // is hidden.
  Button2Click();
  QWidget::closeEvent(event);
}
