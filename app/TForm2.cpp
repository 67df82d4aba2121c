/*
 * Builds the main window from hand-placed controls and runs one address scan at a time from it.
 * The query command checks the range fields, then hands store_ and the window itself, as the
 * observer, to the ScanRunner. The observer callbacks move the progress bar, the title and the
 * count labels, and the list gets its rows when the scan ends. One event filter on the whole
 * application serves F1, the Enter keys and the mouse on the count labels. A failed query or row
 * painting shows a message and restarts the program through Button5Click; FormClose does the
 * closing steps.
 */
#include "TForm2.h"

#include "WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <variant>

#include "AdvProgressBar.h"
#include "ClockText.h"
#include "EchoComponent.h"
#include "MainWindowTexts.h"
#include "Panel1Placement.h"
#include "PanelStatusBar.h"
#include "RangeValidation.h"
#include "ResultListView.h"
#include "ScanRunner.h"
#include "ScanTexts.h"
#include "StatusBarGeometry.h"

namespace zarvent::app {

namespace {

constexpr int kGroupBox1Height = 49;
constexpr int kStatusBarHeight = 19;
constexpr QSize kPanel1ShownSize(219, 16);
// The panel's 219 x 16 less a one-pixel bevel on each side: 217 x 14, starting at (1, 1).
constexpr QRect kBarInPanel1(1, 1, 217, 14);

QFont WindowFont() {
  QFont font;
  // Tahoma where it exists; close relatives elsewhere, and a Chinese face for
  // the Chinese texts.
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(11);  // 8 point on the 96-dpi screens the layout was drawn for
  return font;
}

QLabel* NewLabel(QWidget* parent, const QString& text, QPoint place) {
  auto* label = new QLabel(text, parent);
  label->move(place);
  // No layout manages these labels, so each must be sized to its text by hand, here and after
  // every later change of text or font.
  label->adjustSize();
  return label;
}

QLineEdit* NewEdit(QWidget* parent, const QRect& place) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(place);
  return edit;
}

// Qt gives the main Enter key and the keypad's separate codes; both count.
bool IsEnter(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

TForm2::TForm2(MainWindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  // Throws when no ICMP socket can be had.
  if (!services_.prober) Ping1 = new EchoComponent(kPing1Settings, this);
  // Start can rely on a prober: either services_ supplied one or Ping1 was made above, otherwise
  // construction has already thrown.
  runner_ = new ScanRunner(this);
  connect(runner_, &ScanRunner::Failed, this, &TForm2::QueryFailed);

  setFont(WindowFont());
  CreateControls();
  resize(kClientWidth, kClientHeight);

  // FormCreate. Every event passes eventFilter first: F1 is seen before the
  // focused control sees it, and so are the range fields' keys and the
  // count labels' mouse.
  qApp->installEventFilter(this);
  setWindowTitle(kMainCaption);
  ShowProgress(false);
  Edit_ip->setFocus();
  // Fills the clock panel at once; the timer's first tick comes only a second after its start
  // below.
  Timer1Timer();
  RestartOnClose = false;
  Button4Click();
  Timer1->start();
}

// runner_ is a child object, deleted by the base class only after store_ is gone. The scan works
// on store_ and on this observer, so it is cancelled here, while both still exist.
TForm2::~TForm2() {
  qApp->removeEventFilter(this);
  runner_->Cancel();
}

void TForm2::CreateControls() {
  GroupBox1 = new QGroupBox(QStringLiteral("操作区"), this);
  Label1 = NewLabel(GroupBox1, QStringLiteral("  IP组："), {3, 24});
  Edit_ip = NewEdit(GroupBox1, {49, 21, 121, 21});
  Label2 = NewLabel(GroupBox1, QStringLiteral("●"), {176, 30});
  Edit1 = NewEdit(GroupBox1, {189, 22, 36, 21});
  Label3 = NewLabel(GroupBox1, QStringLiteral("到"), {231, 24});
  Edit2 = NewEdit(GroupBox1, {249, 22, 36, 21});
  Button1 = new QPushButton(QStringLiteral("查询○"), GroupBox1);
  Button1->setGeometry(291, 18, 70, 25);
  Button2 = new QPushButton(QStringLiteral("导出◇"), GroupBox1);
  Button2->setGeometry(367, 18, 70, 25);
  Label4 = NewLabel(GroupBox1, QStringLiteral("检测信息"), {443, 11});
  Label5 = NewLabel(GroupBox1, QString(), {443, 30});
  // Hover is followed without a button held; the events reach eventFilter
  // through the application-wide filter.
  for (QLabel* label : {Label4, Label5}) label->setMouseTracking(true);
  setTabOrder(Edit_ip, Edit1);
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Button1);
  setTabOrder(Button1, Button2);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm2::ExportRequested);

  GroupBox2 = new QGroupBox(this);
  ListView1 = new ResultListView(store_, GroupBox2);
  setTabOrder(Button2, ListView1);
  connect(ListView1, &ResultListView::RowPaintFailed, this, &TForm2::RowPaintFailed);

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setAutoFillBackground(true);
  // Starts from the panel's own palette so that only the background role changes;
  // setAutoFillBackground makes that colour visible.
  QPalette white = Panel1->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(white);
  Panel1->move(189, 184);
  // As a child of Panel1 the bar moves, hides and is raised together with it.
  AdvProgressBar1 = new TAdvProgressBar(Panel1);
  AdvProgressBar1->setGeometry(kBarInPanel1);

  StatusBar1 = new PanelStatusBar(this);
  // The order matters: StatusBar1MouseMove, StatusBar1Click and Timer1Timer address the panels by
  // index from 0, so 1 is the home page, 2 the clock and 3 the about entry.
  StatusBar1->SetPanels({
      {100, QStringLiteral("局域网主机检测"), Qt::AlignLeft},
      {215, kHomePage, Qt::AlignLeft},
      {220, QStringLiteral("时间"), Qt::AlignLeft},
      {50, QStringLiteral("关于(About)"), Qt::AlignLeft},
  });
  connect(StatusBar1, &PanelStatusBar::MouseMoved, this, &TForm2::StatusBar1MouseMove);
  connect(StatusBar1, &PanelStatusBar::Clicked, this, &TForm2::StatusBar1Click);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);

  // The designer's names, so that a look at the object tree tells which is which.
  const std::pair<QObject*, const char*> names[] = {
      {GroupBox1, "GroupBox1"},   {Label1, "Label1"},   {Edit_ip, "Edit_ip"},
      {Label2, "Label2"},         {Edit1, "Edit1"},     {Label3, "Label3"},
      {Edit2, "Edit2"},           {Button1, "Button1"}, {Button2, "Button2"},
      {Label4, "Label4"},         {Label5, "Label5"},   {GroupBox2, "GroupBox2"},
      {ListView1, "ListView1"},   {Panel1, "Panel1"},   {AdvProgressBar1, "AdvProgressBar1"},
      {StatusBar1, "StatusBar1"}, {Timer1, "Timer1"}};
  for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
  setObjectName(QStringLiteral("Form2"));
  connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
}

// Places the two group boxes, the list and the status bar from the client size; resizeEvent calls
// it on every resize. At 634 x 392 GroupBox2 gets 392 - 49 - 19 = 324 pixels of height. The lower
// bound of 0 keeps a very small window from giving negative sizes.
void TForm2::LayOut() {
  int w = width();
  int h = height();
  GroupBox1->setGeometry(0, 0, w, kGroupBox1Height);
  StatusBar1->setGeometry(0, h - kStatusBarHeight, w, kStatusBarHeight);
  GroupBox2->setGeometry(0, kGroupBox1Height, w,
                         std::max(0, h - kGroupBox1Height - kStatusBarHeight));
  // Two pixels stay free left, right and below, and 15 above: in a box of 634 x 324 the list is
  // 630 x 307.
  ListView1->setGeometry(2, 15, std::max(0, GroupBox2->width() - 4),
                         std::max(0, GroupBox2->height() - 17));
}

bool TForm2::ScanRunning() const { return runner_->Running(); }

// Adds a slash only when the folder does not end in one; HelpSideFilePath instead strips all
// trailing slashes and then adds a single one.
QString TForm2::HelpFilePath() const {
  QString folder = services_.programFolder;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + kHelpFileName;
}

QString TForm2::HelpSideFilePath() const {
  QString folder = services_.programFolder;
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder + QLatin1Char('/') + kHelpSideFileName;
}

// ---- keyboard, labels, status bar

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  // An ignored key press travels on to the parent widgets and passes this filter again for each of
  // them. The chain below therefore compares watched with the exact field, so one press acts once.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The filter sees events of every object in the application, also of ones that are not
    // widgets; for those the cast gives null.
    auto* widget = qobject_cast<QWidget*>(watched);
    // FormKeyDown: F1 with any modifiers, whichever control of this window has the focus.
    if (key->key() == Qt::Key_F1 && widget && widget->window() == this) {
      ShowHelp();
      return true;
    }
    if (IsEnter(key)) {
      // The Enter chain; the key itself goes on to the field.
      if (watched == Edit_ip)
        Edit1->setFocus();
      else if (watched == Edit1)
        Edit2->setFocus();
      else if (watched == Edit2)
        Button1Click();
    }
    return false;
  }
  if (watched == Label4 || watched == Label5) {
    auto* label = static_cast<QLabel*>(watched);
    switch (event->type()) {
      case QEvent::MouseMove:
        SetCountLabelLook(label, true);
        break;
      case QEvent::Leave:
        SetCountLabelLook(label, false);
        break;
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left button let go over the label itself counts, so dragging off it cancels the
        // click. With nothing scanned yet there are no hosts to show.
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint()) && store_.ScannedCount() > 0)
          emit ClassifiedViewRequested(label == Label5);
        break;
      }
      default:
        break;
    }
  }
  return false;
}

// Bold and underlined in both states; hovering turns the text from red to blue and the arrow into
// a hand. The red look is the one Button4Click gives at a reset.
void TForm2::SetCountLabelLook(QLabel* label, bool hover) {
  QFont font = label->font();
  font.setBold(true);
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, hover ? QColor(0, 0, 255) : QColor(255, 0, 0));
  label->setPalette(palette);
  label->setCursor(hover ? Qt::PointingHandCursor : Qt::ArrowCursor);
  label->adjustSize();
}

void TForm2::ShowHelp() {
  QString path = HelpFilePath();
  QFileInfo entry(path);
  // exists() follows links and is false for one whose target is missing. Such a link still counts
  // as an entry here and is handed to openUrl; the message appears only when there is nothing
  // under that name.
  if (!entry.exists() && !entry.isSymLink()) {
    services_.boxes->Information(
        this, QStringLiteral("提示信息"),
        QStringLiteral("系统无法打开") + path + QLatin1Char('\r') +
            QStringLiteral("请确认文件路径是否正确或帮助文件Zarvent网络检测工具.chm是否存在！"));
    return;
  }
  services_.openUrl(QUrl::fromLocalFile(path));
}

void TForm2::StatusBar1MouseMove(QPoint position) {
  int panel = PanelAt(StatusBar1->Widths(), StatusBar1->width(), StatusBar1->height(), position);
  // The hand covers the whole panel, while StatusBar1Click acts on the text alone. With the widths
  // from CreateControls, panel 1 runs from x = 100 to 314.
  StatusBar1->setCursor(panel == 1 || panel == 3 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TForm2::StatusBar1Click(QPoint position) {
  int panel = PanelAt(StatusBar1->Widths(), StatusBar1->width(), StatusBar1->height(), position);
  // A point outside the panels gives -1, which must not be used as an index below.
  if (panel < 0) return;
  QRect box = PanelTextBox(StatusBar1->PanelRect(panel), StatusBar1->TextSize(panel),
                           StatusBar1->PanelAt(panel).alignment);
  if (!box.contains(position)) return;
  // The address opened is the panel's displayed text, so changing that text changes the link too.
  if (panel == 1) services_.openUrl(QUrl(StatusBar1->PanelAt(panel).text, QUrl::TolerantMode));
  if (panel == 3) emit AboutRequested();
}

// Called by the constructor and then on every tick of Timer1. The time and the locale come from
// services_, not straight from the system.
void TForm2::Timer1Timer() {
  StatusBar1->SetPanelText(2, ClockText(services_.now(), services_.locale));
}

// ---- size, showing, closing

void TForm2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // LayOut works with the client size, FormResize with the outer frame.
  LayOut();
  FormResize();
}

void TForm2::showEvent(QShowEvent* event) {
  // Centres the window on its first showing only; when it is hidden and shown again, as for the
  // tray, it stays where the user left it.
  if (!placed_) {
    placed_ = true;
    CentreOnScreen(*this);
  }
  QWidget::showEvent(event);
  FormResize();  // the outer size is known only now
}

// Places the progress holder from the window's outer size and the holder's size at the time of the
// call.
void TForm2::FormResize() {
  QRect outer = frameGeometry();
  // The holder is 0 x 0 between scans.
  Panel1->move(Panel1Position(outer.width(), outer.height(), Panel1->width(), Panel1->height()));
}

void TForm2::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) emit Minimized();
}

// Closing is never refused: the steps in FormClose run first, then the event is accepted.
void TForm2::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm2::FormClose() {
  QString side = HelpSideFilePath();
  if (QFileInfo(side).isFile()) QFile::remove(side);  // a failure changes nothing
  // The program ends now, also in the middle of a scan.
  runner_->Cancel();
  // quit() only asks the event loop to end and returns, so the restart below still runs.
  QCoreApplication::quit();
  if (RestartOnClose) services_.startDetached(services_.ownExecutable);
}

void TForm2::Button5Click() {
  // Must be set before close(), which runs closeEvent and FormClose before it returns; FormClose
  // reads the flag.
  RestartOnClose = true;
  close();
}

// ---- the query command

void TForm2::Button4Click() {
  // Empties the results. The loop below restores the labels' red look but leaves their texts,
  // which change with the next scanned address.
  store_.Reset();
  for (QLabel* label : {Label4, Label5}) {
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label->setPalette(palette);
    label->adjustSize();
  }
}

QLineEdit* TForm2::FieldOf(scan::RangeField field) const {
  switch (field) {
    case scan::RangeField::Prefix:
      return Edit_ip;
    case scan::RangeField::First:
      return Edit1;
    case scan::RangeField::Last:
      return Edit2;
  }
  // Reached only by a value outside the enumeration; the first field is the fallback.
  return Edit_ip;
}

// Without Ping1, when services_ brings the prober, the same constants that Ping1 is created with
// apply.
probe::EchoSettings TForm2::EchoSettings() const {
  return Ping1 ? Ping1->Settings() : kPing1Settings;
}

// Runs the query for the button and for Enter in Edit2. It resets the results, checks the fields
// and starts the runner; an exception on the way ends in QueryFailed, just like the runner's
// Failed signal.
void TForm2::Button1Click() {
  // One scan at a time: a second one would mix its records into the running
  // one's and leave list rows without records.
  if (runner_->Running()) return;
  try {
    // The reset comes before the check, so a refused range also clears the earlier results.
    Button4Click();
    auto checked = scan::ValidateRange(Edit_ip->text().toStdString(), Edit1->text().toStdString(),
                                       Edit2->text().toStdString());
    if (const auto* error = std::get_if<scan::RangeError>(&checked)) {
      services_.boxes->Error(this, QStringLiteral("错误"), QString::fromStdString(error->message));
      // Puts the cursor into the field that the check found wrong, ready for correcting.
      FieldOf(error->focus)->setFocus();
      return;
    }
    const auto& range = std::get<scan::ScanRange>(checked);
    probe::EchoProber* prober = services_.prober ? services_.prober : &Ping1->Prober();
    scan::ScanRequest request;
    request.targets = scan::RangeTargets(range);
    request.echo = EchoSettings();
    // Records go into store_ and progress comes back through ScanObserver. That base is private,
    // so only code inside the class can pass the window as an observer.
    runner_->Start(store_, *this, std::move(request),
                   scan::ScanFetchers{prober, services_.hostName, services_.macAddress});
  } catch (const std::exception& e) {
    QueryFailed(QString::fromUtf8(e.what()));
  }
}

// Ends a failed query by a restart: the message first, then the close with RestartOnClose set, and
// last the title for a finished scan. RowPaintFailed does the same but leaves the title alone.
void TForm2::QueryFailed(const QString& message) {
  services_.boxes->Plain(this, QStringLiteral("Error:") + message);
  Button5Click();
  setWindowTitle(EndCaption());
}

void TForm2::RowPaintFailed(const QString& message) {
  services_.boxes->Plain(this, QStringLiteral("Error:") + message);
  Button5Click();
}

void TForm2::ShowProgress(bool visible) {
  AdvProgressBar1->setVisible(visible);
  // The holder is as big as what it shows: nothing while the bar is hidden.
  Panel1->resize(visible ? kPanel1ShownSize : QSize(0, 0));
  Panel1->setVisible(visible);
  // The holder overlaps the list's group box, its sibling, and must lie above it to be seen.
  if (visible) Panel1->raise();
}

void TForm2::ScanStarted(int addressCount) {
  // Rows stand for records in the store, which was emptied before this scan, so the list has none
  // until ScanFinished.
  ListView1->Rows().SetRowCount(0);
  AdvProgressBar1->SetMin(0);
  AdvProgressBar1->SetPosition(0);
  // The scale starts at 0, so 254 addresses give 0 to 253 and a single address gives 0 to 0.
  AdvProgressBar1->SetMax(addressCount - 1);
  ShowProgress(true);
}

// Each call stands for one address: the bar moves one step, the title names the address, and both
// labels are written anew from the store's running counts.
void TForm2::AddressScanned(const scan::ResultStore& store, const scan::ResultRecord& record) {
  AdvProgressBar1->SetPosition(AdvProgressBar1->Position() + 1);
  setWindowTitle(ProgressCaption(QString::fromStdString(record.address)));
  Label4->setText(QString::fromStdString(scan::FailCountText(store.FailCount())));
  Label4->adjustSize();
  Label5->setText(
      QString::fromStdString(scan::ScannedCountText(store.ScannedCount(), store.SuccessCount())));
  Label5->adjustSize();
}

void TForm2::ScanFinished(const scan::ResultStore& store) {
  // The list gets all its rows in one go here, one per record; a store without a record list gives
  // 0 rows.
  ListView1->Rows().SetRowCount(store.Records() ? static_cast<int>(store.Records()->size()) : 0);
  AdvProgressBar1->SetPosition(100);
  AdvProgressBar1->SetMax(100);
  ShowProgress(false);
  // Replaces the last address that AddressScanned left in the title.
  setWindowTitle(EndCaption());
}

}  // namespace zarvent::app
