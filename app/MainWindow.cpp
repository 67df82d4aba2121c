/*
 * Lets the user scan an address range, shows progress and rows, and records the result in a device
 * inventory. RunQuery clears the old results, checks the fields, plans the scan and hands it to
 * the runner, which reports through ScanStarted, AddressScanned and ScanFinished. The last calls
 * RecordScan, whose answer arrives later and goes through ApplyChanges to the rows and the
 * summary. store_ holds the records that the list, the summary and the inventory call read, and
 * scanNumber_ tells an answer for the present scan from one for an earlier scan. A failed query
 * shows its message, then closes the window and starts the program anew.
 */
#include "MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <variant>

#include "ClockText.h"
#include "DeviceTexts.h"
#include "EchoComponent.h"
#include "GradientProgressBar.h"
#include "HostLookup.h"
#include "InventoryRecorder.h"
#include "MainWindowTexts.h"
#include "PaletteShades.h"
#include "PanelStatusBar.h"
#include "ProgressHolderPlacement.h"
#include "RangeValidation.h"
#include "ResultListView.h"
#include "RowMenu.h"
#include "ScanFailureTexts.h"
#include "ScanRunner.h"
#include "ScanTexts.h"
#include "ShownChanges.h"
#include "StatusBarGeometry.h"
#include "SummaryClicks.h"
#include "TargetTexts.h"
#include "WakeOnLan.h"
#include "WindowFont.h"
#include "WindowPlacement.h"

namespace zarvent::app {

namespace {

constexpr int kOperationBoxHeight = 49;
constexpr int kStatusBarHeight = 19;
constexpr QSize kProgressHolderShownSize(219, 16);
// One pixel is left on each side for the holder's raised frame: 1 + 217 + 1 is its width of 219,
// and 1 + 14 + 1 its height of 16.
constexpr QRect kBarInProgressHolder(1, 1, 217, 14);
constexpr ui::Shades kCountLabelHoverBlue{QColor(0, 0, 255), QColor(160, 190, 255)};

QLabel* NewLabel(QWidget* parent, const QString& text, QPoint place) {
  auto* label = new QLabel(text, parent);
  label->move(place);
  // These labels sit in no layout, so nothing resizes them later: code that changes a label's text
  // or font must call adjustSize again, or the text is cut off.
  label->adjustSize();
  return label;
}

QLineEdit* NewEdit(QWidget* parent, const QRect& place) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(place);
  return edit;
}

// A count label is bold and underlined, like a link, in the colour of its state.
void ColourCountLabel(QLabel* label, const QColor& colour) {
  QFont font = label->font();
  font.setBold(true);
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  // Bold text is wider than plain text, so the label is fitted after the font change.
  label->adjustSize();
}

// Red, blue when the pointer is on it; lighter shades on a dark background.
QColor CountLabelColour(const QLabel& label, bool hover) {
  const QColor background = label.palette().color(QPalette::Window);
  return ui::ShadeFor(background, hover ? kCountLabelHoverBlue : ui::kAlertRed);
}

// The file an inventory call replaced, if any: a damaged one warns, since
// devices that did not read will look new; one that was no inventory informs.
void ShowReplacedFile(ui::MessageBoxes& boxes, QWidget* owner, const InventoryOutcome& outcome) {
  // Damage is tested first because an outcome can carry movedAside as well, and the user should
  // get one box, not two.
  if (outcome.damage)
    boxes.Show(owner, QStringLiteral("警告"),
               views::InventoryDamagedText(outcome.damage->movedTo, outcome.damage->carried),
               ui::BoxIcon::Warning);
  else if (outcome.movedAside)
    boxes.Information(owner, QStringLiteral("提示信息"),
                      views::InventoryMovedAsideText(*outcome.movedAside));
}

bool IsEnter(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  // Throws when no ICMP socket can be had.
  if (!services_.fetchers.echo) echo_ = new EchoComponent(scan::kDefaultEchoSettings, this);
  runner_ = new ScanRunner(this);
  inventory_ = new InventoryRecorder(this);
  connect(runner_, &ScanRunner::Failed, this, &MainWindow::QueryFailed);

  setFont(ui::WindowFont());
  // The calls below work on the controls, and eventFilter compares its target with their pointers,
  // so the controls must exist before resize, the filter, ShowProgress and ResetResults.
  CreateControls();
  resize(kClientWidth, kClientHeight);
  ui::CentreOnFirstShow(*this);

  // Every event passes eventFilter first: F1 is seen before the focused
  // control sees it, and so are the range fields' keys and the count labels'
  // mouse.
  qApp->installEventFilter(this);
  setWindowTitle(kMainCaption);
  ShowProgress(false);
  prefixEdit_->setFocus();
  UpdateClock();
  ResetResults();
  clockTimer_->start();
}

MainWindow::~MainWindow() {
  // Taken off first, so that no event reaches eventFilter while the window is being taken apart.
  qApp->removeEventFilter(this);
  // The runner is a child object and would otherwise be destroyed only by the base class, after
  // this class's own members are gone. It must stop reporting to the window before that.
  runner_->Cancel();
  // Its thread ends before the results it would answer about go.
  delete inventory_;
  // Deleting a child also takes it out of its parent's list, so it is not freed twice.
  // InventoryIdle reads the null as idle.
  inventory_ = nullptr;
}

void MainWindow::CreateControls() {
  operationBox_ = new QGroupBox(QStringLiteral("操作区"), this);
  prefixLabel_ = NewLabel(operationBox_, QStringLiteral("  IP组："), {3, 24});
  prefixEdit_ = NewEdit(operationBox_, {49, 21, 121, 21});
  dotLabel_ = NewLabel(operationBox_, QStringLiteral("●"), {176, 30});
  firstHostEdit_ = NewEdit(operationBox_, {189, 22, 36, 21});
  toLabel_ = NewLabel(operationBox_, QStringLiteral("到"), {231, 24});
  lastHostEdit_ = NewEdit(operationBox_, {249, 22, 36, 21});
  queryButton_ = new QPushButton(QStringLiteral("查询○"), operationBox_);
  queryButton_->setGeometry(291, 18, 70, 25);
  exportButton_ = new QPushButton(QStringLiteral("导出◇"), operationBox_);
  exportButton_->setGeometry(367, 18, 70, 25);
  unreachableCountLabel_ = NewLabel(operationBox_, QStringLiteral("检测信息"), {443, 11});
  scannedCountLabel_ = NewLabel(operationBox_, QString(), {443, 30});
  // Hover is followed without a button held; the events reach eventFilter
  // through the application-wide filter.
  for (QLabel* label : {unreachableCountLabel_, scannedCountLabel_}) label->setMouseTracking(true);
  // setTabOrder links two widgets at a time, so the calls must form a chain, each starting with
  // the widget the one before ended with.
  setTabOrder(prefixEdit_, firstHostEdit_);
  setTabOrder(firstHostEdit_, lastHostEdit_);
  setTabOrder(lastHostEdit_, queryButton_);
  setTabOrder(queryButton_, exportButton_);
  connect(queryButton_, &QPushButton::clicked, this, &MainWindow::RunQuery);
  connect(exportButton_, &QPushButton::clicked, this, &MainWindow::ExportRequested);

  resultBox_ = new QGroupBox(this);
  // The list is given the store itself and reads the rows from it, so resetting or filling store_
  // affects what it can show.
  resultList_ = new ResultListView(store_, resultBox_);
  setTabOrder(exportButton_, resultList_);
  connect(resultList_, &ResultListView::RowPaintFailed, this, &MainWindow::FailAndRestart);
  resultList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(resultList_, &QWidget::customContextMenuRequested, this, &MainWindow::ShowRowMenu);
  // Where the result box's title would be: the first thing above the rows.
  inventorySummaryLabel_ = new QLabel(resultBox_);
  inventorySummaryLabel_->setObjectName(QStringLiteral("InventorySummary"));
  // The label lies over the top edge of the group box; its filled background keeps the frame line
  // from running through the text.
  inventorySummaryLabel_->setAutoFillBackground(true);
  inventorySummaryLabel_->setCursor(Qt::PointingHandCursor);
  inventorySummaryLabel_->setTextFormat(Qt::PlainText);
  inventorySummaryLabel_->move(8, 0);
  inventorySummaryLabel_->hide();
  {
    QFont font = inventorySummaryLabel_->font();
    font.setBold(true);
    font.setUnderline(true);
    inventorySummaryLabel_->setFont(font);
  }

  progressHolder_ = new QFrame(this);
  progressHolder_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  progressHolder_->setLineWidth(1);
  progressHolder_->setAutoFillBackground(true);
  QPalette white = progressHolder_->palette();
  white.setColor(QPalette::Window, Qt::white);
  progressHolder_->setPalette(white);
  progressHolder_->move(189, 184);
  progressBar_ = new GradientProgressBar(progressHolder_);
  progressBar_->setGeometry(kBarInProgressHolder);

  statusBar_ = new PanelStatusBar(this);
  // Panels are addressed by their position: UpdateClock writes into panel 2, and the cursor and
  // click code treats 1 and 3 as links. Adding or moving a panel here means changing those numbers
  // as well.
  statusBar_->SetPanels({
      {100, QStringLiteral("局域网主机检测"), Qt::AlignLeft},
      {215, kHomePage, Qt::AlignLeft},
      {220, QStringLiteral("时间"), Qt::AlignLeft},
      {50, QStringLiteral("关于(About)"), Qt::AlignLeft},
  });
  connect(statusBar_, &PanelStatusBar::MouseMoved, this, &MainWindow::UpdateStatusCursor);
  connect(statusBar_, &PanelStatusBar::Clicked, this, &MainWindow::FollowStatusLink);

  clockTimer_ = new QTimer(this);
  // Only the interval is set here. The constructor starts the timer after it has shown the time
  // once, so the panel does not stay on its placeholder for the first second.
  clockTimer_->setInterval(1000);

  // The designer's names, so that a look at the object tree tells which is which.
  const std::pair<QObject*, const char*> names[] = {{operationBox_, "GroupBox1"},
                                                    {prefixLabel_, "Label1"},
                                                    {prefixEdit_, "Edit_ip"},
                                                    {dotLabel_, "Label2"},
                                                    {firstHostEdit_, "Edit1"},
                                                    {toLabel_, "Label3"},
                                                    {lastHostEdit_, "Edit2"},
                                                    {queryButton_, "Button1"},
                                                    {exportButton_, "Button2"},
                                                    {unreachableCountLabel_, "Label4"},
                                                    {scannedCountLabel_, "Label5"},
                                                    {resultBox_, "GroupBox2"},
                                                    {resultList_, "ListView1"},
                                                    {progressHolder_, "Panel1"},
                                                    {progressBar_, "AdvProgressBar1"},
                                                    {statusBar_, "StatusBar1"},
                                                    {clockTimer_, "Timer1"}};
  for (const auto& [object, name] : names) object->setObjectName(QLatin1String(name));
  setObjectName(QStringLiteral("Form2"));
  connect(clockTimer_, &QTimer::timeout, this, &MainWindow::UpdateClock);
}

void MainWindow::LayOut() {
  int w = width();
  int h = height();
  operationBox_->setGeometry(0, 0, w, kOperationBoxHeight);
  statusBar_->setGeometry(0, h - kStatusBarHeight, w, kStatusBarHeight);
  // The result box gets what the other two leave: in a window 400 high that is 400 - 49 - 19 =
  // 332. The lower bound of 0 keeps a very small window from giving a negative height.
  resultBox_->setGeometry(0, kOperationBoxHeight, w,
                          std::max(0, h - kOperationBoxHeight - kStatusBarHeight));
  // Inset by 2 at the left, right and bottom, and by 15 at the top, where the summary label sits.
  // A box 332 high gives a list 315 high.
  resultList_->setGeometry(2, 15, std::max(0, resultBox_->width() - 4),
                           std::max(0, resultBox_->height() - 17));
}

bool MainWindow::ScanRunning() const { return runner_->Running(); }

QString MainWindow::InProgramFolder(const QString& fileName) const {
  // Trailing slashes are cut so that the join has exactly one: "/opt/app//" and "a.txt" give
  // "/opt/app/a.txt". A folder that is just "/" becomes empty and gives "/a.txt".
  QString folder = services_.programFolder;
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder + QLatin1Char('/') + fileName;
}

// ---- keyboard, labels, status bar

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The application-wide filter also sees keys sent to objects that are no widgets, such as the
    // native window. The cast gives null for those, so F1 waits until the key reaches a widget.
    auto* widget = qobject_cast<QWidget*>(watched);
    // F1 with any modifiers, whichever control of this window has the focus.
    if (key->key() == Qt::Key_F1 && widget && widget->window() == this) {
      ShowHelp();
      // Swallowing the key matters: an F1 the control ignored would travel on to its parent, pass
      // this filter again and open the help a second time.
      return true;
    }
    // The target is compared with the fields themselves, so when an unused Enter travels on from a
    // field to its parent, the chain does not advance a second time.
    if (IsEnter(key)) {
      // The Enter chain; the key itself goes on to the field.
      if (watched == prefixEdit_)
        firstHostEdit_->setFocus();
      else if (watched == firstHostEdit_)
        lastHostEdit_->setFocus();
      else if (watched == lastHostEdit_)
        RunQuery();
    }
    return false;
  }
  if (watched == inventorySummaryLabel_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The release must still be inside the label, so a user who presses and then drags away has
    // called the click off.
    if (mouse->button() == Qt::LeftButton &&
        inventorySummaryLabel_->rect().contains(mouse->position().toPoint()))
      ClickSummary(mouse->position().toPoint());
    return false;
  }
  if (watched == unreachableCountLabel_ || watched == scannedCountLabel_) {
    auto* label = static_cast<QLabel*>(watched);
    switch (event->type()) {
      // A move, not an enter event, switches the hover look on, which is why mouse tracking is
      // turned on for both labels. Leave switches it off.
      case QEvent::MouseMove:
        SetCountLabelLook(label, true);
        break;
      case QEvent::Leave:
        SetCountLabelLook(label, false);
        break;
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Clicks do nothing until at least one address has been scanned. The signal carries true
        // for the scanned count and false for the unreachable count.
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint()) && store_.ScannedCount() > 0)
          emit ClassifiedViewRequested(label == scannedCountLabel_);
        break;
      }
      default:
        break;
    }
  }
  return false;
}

void MainWindow::SetCountLabelLook(QLabel* label, bool hover) {
  ColourCountLabel(label, CountLabelColour(*label, hover));
  label->setCursor(hover ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MainWindow::ShowHelp() {
  QString path = InProgramFolder(kHelpFileName);
  QFileInfo entry(path);
  // exists follows a link and is false when its target is gone, so the link itself is asked about
  // too. A dangling link thus goes on to openUrl and is not reported as a missing file.
  if (!entry.exists() && !entry.isSymLink()) {
    services_.boxes->Information(this, QStringLiteral("提示信息"), HelpMissingText(path));
    return;
  }
  // A key that does nothing would be a failure reported as success.
  if (!services_.openUrl(QUrl::fromLocalFile(path)))
    services_.boxes->Information(this, QStringLiteral("提示信息"), HelpViewerMissingText(path));
}

void MainWindow::UpdateStatusCursor(QPoint position) {
  int panel = PanelAt(statusBar_->Widths(), statusBar_->width(), statusBar_->height(), position);
  // The hand appears anywhere over a link panel, while FollowStatusLink acts only on a click
  // inside the text's box.
  statusBar_->setCursor(panel == 1 || panel == 3 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MainWindow::FollowStatusLink(QPoint position) {
  int panel = PanelAt(statusBar_->Widths(), statusBar_->width(), statusBar_->height(), position);
  // A position outside the panels gives a negative number, which must not be used to look a panel
  // up.
  if (panel < 0) return;
  QRect box = PanelTextBox(statusBar_->PanelRect(panel), statusBar_->TextSize(panel),
                           statusBar_->PanelAt(panel).alignment);
  if (!box.contains(position)) return;
  // The text shown in the panel is itself the address opened, so changing the text set in
  // CreateControls changes where the click leads.
  if (panel == 1) services_.openUrl(QUrl(statusBar_->PanelAt(panel).text, QUrl::TolerantMode));
  if (panel == 3) emit AboutRequested();
}

void MainWindow::UpdateClock() {
  statusBar_->SetPanelText(2, ClockText(services_.now(), services_.locale));
}

// ---- size, showing, closing

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
  PlaceProgressHolder();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  PlaceProgressHolder();  // the outer size is known only now
}

void MainWindow::PlaceProgressHolder() {
  QRect outer = frameGeometry();
  // The holder is 0 x 0 between scans.
  progressHolder_->move(ProgressHolderPosition(
      outer.width(), outer.height(), progressHolder_->width(), progressHolder_->height()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing this window ends the whole program, whether the user closed it or Restart did.
  EndProgram();
  event->accept();
}

void MainWindow::EndProgram() {
  QString side = InProgramFolder(kHelpSideFileName);
  if (QFileInfo(side).isFile()) QFile::remove(side);  // a failure changes nothing
  // The program ends now, also in the middle of a scan.
  runner_->Cancel();
  // quit returns to its caller and the event loop ends afterwards, so the new process on the next
  // line is still started.
  QCoreApplication::quit();
  if (restartOnClose_) services_.startDetached(services_.ownExecutable);
}

void MainWindow::Restart() {
  // Must be set before close, which runs closeEvent and with it EndProgram before it returns. Set
  // later, the flag would be read as false and nothing would start.
  restartOnClose_ = true;
  close();
}

// ---- the query command

void MainWindow::ResetResults() {
  store_.Reset();
  // Inventory answers still under way carry the earlier number. RecordScan then drops its answer,
  // and ForgetRow's leaves the rows alone.
  ++scanNumber_;
  // The histories and gone devices in the rows were taken from changes_, so they are cleared with
  // it. Otherwise the next scan's rows would show what was judged about the last one.
  changes_.reset();
  resultList_->Rows().SetHistories({});
  resultList_->Rows().SetGoneDevices({});
  inventorySummaryLabel_->hide();
  for (QLabel* label : {unreachableCountLabel_, scannedCountLabel_})
    ColourCountLabel(label, CountLabelColour(*label, false));
}

QLineEdit* MainWindow::FieldFor(scan::RangeField field) const {
  switch (field) {
    case scan::RangeField::Prefix:
      return prefixEdit_;
    case scan::RangeField::First:
      return firstHostEdit_;
    case scan::RangeField::Last:
      return lastHostEdit_;
  }
  // Reached only by a value that is none of the cases above, so the caller still gets a field it
  // can focus.
  return prefixEdit_;
}

probe::EchoSettings MainWindow::EchoSettings() const {
  // echo_ is null when the services brought their own prober, and the plan then uses the default
  // settings.
  return echo_ ? echo_->Settings() : scan::kDefaultEchoSettings;
}

scan::ScanPlan MainWindow::PlanFor(std::vector<scan::ScanTarget> targets,
                                   probe::EchoProber& prober) const {
  scan::ScanAsk ask;
  ask.targets = std::move(targets);
  ask.echo = EchoSettings();
  // The window always names its rows and shows the makers in the MAC cells'
  // tooltips.
  ask.record = static_cast<bool>(services_.inventoryPath);
  // A machine function from the services describes the machine completely. Without one, only
  // echoSeesArp is filled in, from the prober, and the other fields keep their defaults.
  scan::ScanMachine machine;
  if (services_.machine)
    machine = services_.machine(prober);
  else
    machine.echoSeesArp = prober.SeesArp();
  return scan::PlanScan(std::move(ask), machine);
}

void MainWindow::RunQuery() {
  // One scan at a time: a second one would mix its records into the running
  // one's and leave list rows without records.
  if (runner_->Running()) return;
  try {
    // Comes before the fields are checked, so the last scan's results are gone even when the range
    // is refused.
    ResetResults();
    auto checked =
        scan::ValidateRange(prefixEdit_->text().toStdString(), firstHostEdit_->text().toStdString(),
                            lastHostEdit_->text().toStdString());
    // A refused range is the user's to correct: it gets a message and the focus on the field at
    // fault, and the window stays open. The exceptions caught below end in a restart instead.
    if (const auto* error = std::get_if<scan::RangeError>(&checked)) {
      services_.boxes->Error(this, QStringLiteral("错误"),
                             QString::fromStdString(texts::RangeErrorText(error->problem)));
      FieldFor(error->focus)->setFocus();
      return;
    }
    const auto& range = std::get<scan::ScanRange>(checked);
    // echo_ can be used here without a null test, because the constructor makes it in exactly the
    // case where the services have no prober.
    probe::EchoProber& prober =
        services_.fetchers.echo ? *services_.fetchers.echo : echo_->Prober();
    scan::ScanPlan plan = PlanFor(scan::RangeTargets(range), prober);
    // Done before the fetchers are chosen and plan.record is read, so both work from the plan as
    // Prepare leaves it.
    if (services_.peers) services_.peers->Prepare(plan);
    scan::ScanFetchers fetchers = scan::PlannedFetchers(plan, services_.fetchers, prober);
    // Kept in a member because RecordScan needs it at the end of the scan, long after the local
    // plan is gone.
    recordScan_ = plan.record;
    // From the sweep's thread; the caption changes on the window's.
    prober.SetWaitObserver([this] {
      // A window title may be set only on the GUI thread, so the call is queued to the window and
      // does not run in the observer.
      QMetaObject::invokeMethod(
          this, [this] { setWindowTitle(WaitingCaption()); }, Qt::QueuedConnection);
    });
    // The request and the fetchers are moved out here, so neither they nor plan.request can be
    // used after this call.
    runner_->Start(store_, *this, std::move(plan.request), std::move(fetchers));
  } catch (const scan::ScanError& e) {
    QueryFailed(QString::fromStdString(texts::ScanErrorText(e.failure())));
  } catch (const std::exception& e) {
    QueryFailed(QString::fromUtf8(e.what()));
  }
}

// Exceptions caught in RunQuery and the runner's Failed signal both end here, so a scan that fails
// at its start and one that fails midway are treated alike.
void MainWindow::QueryFailed(const QString& message) {
  FailAndRestart(message);
  setWindowTitle(EndCaption());
}

void MainWindow::FailAndRestart(const QString& message) {
  // Shown before Restart, since that closes the window which owns the box.
  services_.boxes->Plain(this, QStringLiteral("Error:") + message);
  Restart();
}

void MainWindow::ShowProgress(bool visible) {
  progressBar_->setVisible(visible);
  // The holder is as big as what it shows: nothing while the bar is hidden.
  progressHolder_->resize(visible ? kProgressHolderShownSize : QSize(0, 0));
  progressHolder_->setVisible(visible);
  // The holder lies over the result box, its sibling, and would be hidden behind it if it were
  // lower in the stacking order.
  if (visible) progressHolder_->raise();
}

void MainWindow::ScanStarted(int addressCount) {
  scannedAddressCount_ = addressCount;
  resultList_->Rows().SetRowCount(0);
  // ScanFinished leaves the bar's position and maximum at 100, so the whole range is set again for
  // each scan.
  progressBar_->SetMin(0);
  progressBar_->SetPosition(0);
  progressBar_->SetMax(addressCount - 1);
  ShowProgress(true);
}

void MainWindow::AddressScanned(const scan::ResultStore& store, const scan::ResultRecord& record) {
  progressBar_->SetPosition(progressBar_->Position() + 1);
  // This also replaces the waiting caption that the prober's observer may have set in the
  // meantime.
  setWindowTitle(ProgressCaption(QString::fromStdString(record.address)));
  unreachableCountLabel_->setText(QString::fromStdString(scan::FailCountText(store.FailCount())));
  unreachableCountLabel_->adjustSize();
  scannedCountLabel_->setText(
      QString::fromStdString(scan::ScannedCountText(store.ScannedCount(), store.SuccessCount())));
  scannedCountLabel_->adjustSize();
}

// The list shows the records of store_, the store this scan fills.
void MainWindow::ScanFinished(const scan::ResultStore& /*store*/) {
  resultList_->Rows().ShowStoreRecords();
  // Whatever the number of addresses, the bar ends at 100 of 100, which is full.
  progressBar_->SetPosition(100);
  progressBar_->SetMax(100);
  ShowProgress(false);
  setWindowTitle(EndCaption());
  // Last, because it only queues a job: the rows and the end caption are in place without waiting
  // for the inventory.
  RecordScan();
}

// ---- the device inventory

bool MainWindow::InventoryIdle() const { return !inventory_ || inventory_->Idle(); }

void MainWindow::RecordScan() {
  // Recording needs a plan that asked for it, a function that names the inventory file, and
  // records to hand over. With one of them absent the rows simply stay without histories.
  if (!recordScan_ || !services_.inventoryPath || !store_.Records()) return;
  const int scan = scanNumber_;
  // Record takes the records by value, so the job has a copy of its own and a new query may reset
  // store_ while it runs.
  inventory_->Record(
      services_.inventoryPath(), *store_.Records(), services_.now().toSecsSinceEpoch(),
      [this, scan](const InventoryOutcome& outcome, const inventory::ScanChanges& changes) {
        // A late answer is dropped whole, with its messages, before anything is shown.
        if (scan != scanNumber_) return;  // a later query has begun
        ShowReplacedFile(*services_.boxes, this, outcome);
        if (outcome.failure) {
          // The rows stay as the scan left them.
          services_.boxes->Error(this, QStringLiteral("错误"), *outcome.failure);
          return;
        }
        ApplyChanges(changes);
      });
}

void MainWindow::ApplyChanges(inventory::ScanChanges changes) {
  // Stored first, because ShowSummary and the signal below read changes_. The parameter is a
  // value, so ForgetRow can build it out of the moved-from changes_ and have it put back here.
  changes_ = std::move(changes);
  resultList_->Rows().SetHistories(changes_->hosts);
  resultList_->Rows().SetGoneDevices(changes_->gone);
  ShowSummary();
  emit DevicesJudged(*changes_);
}

void MainWindow::ShowSummary() {
  const auto& records = store_.Records();
  // Conflicts are counted from the scan's own records, not from the inventory's answer. A store
  // without records counts as 0.
  const int conflicts =
      records ? static_cast<int>(std::count_if(records->begin(), records->end(),
                                               [](const auto& r) { return r.Conflict(); }))
              : 0;
  // The parts are kept because ClickSummary measures them to find the one clicked. The label's
  // text must be joined from these same parts, or clicks would land on the wrong fact.
  summaryParts_ = texts::ChangeSummaryParts(*changes_, conflicts);
  inventorySummaryLabel_->setText(QString::fromStdString(texts::JoinedSummary(summaryParts_)));
  inventorySummaryLabel_->adjustSize();
  inventorySummaryLabel_->show();
  inventorySummaryLabel_->raise();
}

void MainWindow::ClickSummary(QPoint position) {
  const QRect text = inventorySummaryLabel_->contentsRect();
  // The spans are measured from the start of the text, so the label's left margin is taken off:
  // with text starting at 4, a click at 50 is looked up at 46. A click that matches no part gives
  // no fact and does nothing.
  const std::optional<texts::ChangeFact> fact =
      SummaryFactAt(SummaryPartSpans(summaryParts_, inventorySummaryLabel_->fontMetrics()),
                    position.x() - text.left());
  if (fact) OpenDevicesFiltered(*fact);
}

void MainWindow::OpenDevicesFiltered(texts::ChangeFact fact) {
  // The bounds' note is no list of devices.
  if (fact != texts::ChangeFact::Bounds) emit FactDevicesRequested(fact);
}

std::optional<probe::MacAddress> MainWindow::KnownMac(int row) const {
  const scan::ResultRecord* record = resultList_->Rows().RecordAt(row);
  // A row that has no record gives no address. RowMenu, WakeRow and ForgetRow each handle the
  // empty result.
  if (!record) return std::nullopt;
  return inventory::KnownMac(*record, Changes());
}

std::unique_ptr<QMenu> MainWindow::RowMenu(int row) {
  const scan::ResultRecord* record = resultList_->Rows().RecordAt(row);
  if (!record) return nullptr;
  const std::optional<probe::MacAddress> mac = KnownMac(row);
  RowMenuFacts facts;
  facts.address = QString::fromStdString(record->address);
  if (mac) facts.mac = QString::fromStdString(probe::FormatMac(*mac));
  facts.name = QString::fromStdString(record->name);
  // Without an inventory path the condition is false at once and the row's history is not looked
  // at.
  facts.knownToInventory =
      services_.inventoryPath &&
      inventory::KnownToInventory(*record, resultList_->Rows().HistoryAt(row), Changes());
  facts.goneListReady = changes_.has_value();
  // Waking and forgetting capture the row number, not the record pointer, and look the row up
  // again when chosen. Naming captures the address itself. A command left unset, such as wake
  // without a sendWake service, is an empty function that NewRowMenu can test for.
  RowMenuCommands commands;
  if (services_.sendWake) commands.wake = [this, row] { WakeRow(row); };
  commands.forget = [this, row] { ForgetRow(row); };
  if (mac) commands.nameDevice = [this, mac = *mac] { emit NameDeviceRequested(mac); };
  commands.openGoneList = [this] { emit GoneDevicesRequested(); };
  commands.openDeviceList = [this] { emit DeviceListRequested(); };
  return NewRowMenu(facts, commands, this);
}

void MainWindow::ShowRowMenu(QPoint position) {
  // For a scrolling view the requested position is in the viewport's coordinates. indexAt expects
  // the same, and the viewport, not the list, must map it to the screen.
  const QModelIndex index = resultList_->indexAt(position);
  if (!index.isValid()) return;
  std::unique_ptr<QMenu> menu = RowMenu(index.row());
  // exec returns only when the menu has closed, so the menu can be owned by this function and
  // freed at its end.
  if (menu) menu->exec(resultList_->viewport()->mapToGlobal(position));
}

void MainWindow::WakeRow(int row) {
  const scan::ResultRecord* record = resultList_->Rows().RecordAt(row);
  const std::optional<probe::MacAddress> mac = KnownMac(row);
  // Tested again although the menu was built for this row, because the row is read afresh when the
  // command runs.
  if (!record || !mac || !services_.sendWake) return;
  const QString macText = QString::fromStdString(probe::FormatMac(*mac));
  // The number the row's text names: a prefix typed as 0x0a.95.0 is no
  // address to the wake's parser.
  const std::string dotted = probe::DottedDecimal(record->ip);
  const QString address = QString::fromStdString(dotted);
  try {
    services_.sendWake(*mac, dotted);
  } catch (const wake::WakeError& error) {
    services_.boxes->Error(this, QStringLiteral("错误"), WakeErrorText(error));
    return;
  } catch (const std::exception& error) {
    services_.boxes->Error(this, QStringLiteral("错误"), QString::fromUtf8(error.what()));
    return;
  }
  // Reached only when sendWake returned without throwing, as both handlers leave the function.
  services_.boxes->Information(this, QStringLiteral("提示信息"), WakeSentText(macText, address));
}

void MainWindow::ForgetRow(int row) {
  const std::optional<probe::MacAddress> mac = KnownMac(row);
  if (!mac || !services_.inventoryPath) return;
  const int scan = scanNumber_;
  inventory_->Forget(services_.inventoryPath(), *mac,
                     [this, scan, mac = *mac](const InventoryOutcome& outcome, bool /*found*/) {
                       // Shown before the scan number is compared, unlike in RecordScan: the user
                       // asked for this change to the file and should hear of a failure even if
                       // another query has begun.
                       ShowReplacedFile(*services_.boxes, this, outcome);
                       if (outcome.failure) {
                         services_.boxes->Error(this, QStringLiteral("错误"), *outcome.failure);
                         return;
                       }
                       // After a new query the rows are no longer those the answer is about, and
                       // without changes_ there is no judgement to correct.
                       if (scan != scanNumber_ || !changes_) return;
                       // A named empty vector lets the choice below yield a reference. With a
                       // temporary in its place, the conditional would copy all the records.
                       static const std::vector<scan::ResultRecord> kNoRecords;
                       const auto& records = store_.Records();
                       // Takes the device out of the judgement already held, so the rows and the
                       // summary are updated without another scan. changes_ is moved from here and
                       // filled again inside ApplyChanges.
                       ApplyChanges(inventory::AfterForget(std::move(*changes_),
                                                           records ? *records : kNoRecords, mac));
                     });
}

}  // namespace zarvent::app
