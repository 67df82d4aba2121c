/*
 * Shows the inventory's devices in a sortable, filterable table and lets the user name, forget,
 * restore, wake and export them. Rows flow from the store into the model and through the proxy to
 * the grid; model and proxy signals keep the count line current. Changes go the other way: a
 * method asks the store, and the row is changed and the signal emitted only once the store reports
 * success. Because answers arrive later, callbacks keep copies of the device and find its row
 * again by MAC. SetScan keeps the scan's facts and marks the rows stale until a read succeeds.
 */
#include "DeviceListWindow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <utility>

#include "DeviceListDelegate.h"
#include "DeviceListStore.h"
#include "DeviceListTexts.h"
#include "ExportEntry.h"
#include "HostLookup.h"
#include "MessageBoxes.h"
#include "PlainText.h"
#include "WindowFont.h"
#include "WindowPlacement.h"

namespace zarvent::views {

namespace {

// The opening size only. The first ten columns take 1050 pixels together, so at this width the
// grid scrolls sideways.
constexpr int kClientWidth = 900;
constexpr int kClientHeight = 420;
constexpr int kRowHeight = 22;

// Columns wide enough for their usual text; a wider one is cut and whole in
// its tooltip. Measured once, not from the rows: a list of 100 000 opens
// without reading them all.
constexpr int kColumnWidths[kDeviceColumnCount] = {110, 130, 70,  120, 120, 80,
                                                   100, 130, 130, 60,  150};

QAction* AddEntry(QMenu& menu, const QString& label, const char* name, bool enabled,
                  std::function<void()> run) {
  QAction* action = menu.addAction(label, std::move(run));
  action->setObjectName(QLatin1String(name));
  action->setEnabled(enabled);
  return action;
}

// The text is captured by value, as the entry runs after the caller's string is gone; an empty
// text leaves the entry disabled.
void AddCopy(QMenu& menu, const QString& label, const QString& text, const char* name) {
  AddEntry(menu, label, name, !text.isEmpty(),
           [text] { QGuiApplication::clipboard()->setText(text); });
}

}  // namespace

// Model and proxy are joined before CreateControls, which gives the proxy to the grid and sorts
// it; ShowFilter and ShowCount come last because they write to labels made there. The store is a
// child of this window and drops undelivered answers when destroyed, so its callbacks may capture
// this.
DeviceListWindow::DeviceListWindow(const ViewServices& services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      services_(services),
      export_(std::make_unique<ExportEntry>(ExportWindow::Classified, services.newSaveDialog(),
                                            *services.boxes)),
      store_(new DeviceListStore(this)),
      model_(new DeviceListModel(this)),
      proxy_(new DeviceListProxy(this)) {
  setObjectName(QStringLiteral("DeviceList"));
  setWindowTitle(QStringLiteral("设备清单"));
  setFont(ui::WindowFont());
  resize(kClientWidth, kClientHeight);
  ui::CentreOnFirstShow(*this);
  proxy_->setSourceModel(model_);
  CreateControls();
  ShowFilter();
  ShowCount();
}

// Defined here, where ExportEntry is a complete type, which deleting it requires.
DeviceListWindow::~DeviceListWindow() = default;

void DeviceListWindow::CreateControls() {
  filterEdit_ = new QLineEdit(this);
  filterEdit_->setObjectName(QStringLiteral("DeviceFilterEdit"));
  filterEdit_->setPlaceholderText(QStringLiteral("筛选（任一列）"));
  filterEdit_->setClearButtonEnabled(true);
  filterEdit_->setMaxLength(256);
  filterLabel_ = new QLabel(this);
  filterLabel_->setTextFormat(Qt::PlainText);
  showAllButton_ = new QPushButton(QStringLiteral("显示全部"), this);
  showAllButton_->setObjectName(QStringLiteral("ShowAll"));
  countLabel_ = new QLabel(this);
  countLabel_->setTextFormat(Qt::PlainText);
  exportButton_ = new QPushButton(QStringLiteral("导出◎"), this);
  closeButton_ = new QPushButton(QStringLiteral("关闭☆"), this);

  problemLabel_ = new QLabel(this);
  problemLabel_->setObjectName(QStringLiteral("InventoryProblem"));
  problemLabel_->setTextFormat(Qt::PlainText);
  problemLabel_->setWordWrap(true);
  problemLabel_->hide();

  undoBar_ = new QWidget(this);
  undoLabel_ = new QLabel(undoBar_);
  // The line holds a device's name, which could look like markup; plain format shows it letter for
  // letter.
  undoLabel_->setTextFormat(Qt::PlainText);
  undoButton_ = new QPushButton(QStringLiteral("撤销"), undoBar_);
  undoButton_->setObjectName(QStringLiteral("UndoForget"));
  auto* undoRow = new QHBoxLayout(undoBar_);
  undoRow->setContentsMargins(0, 0, 0, 0);
  undoRow->addWidget(undoLabel_, 1);
  undoRow->addWidget(undoButton_);
  undoBar_->hide();

  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("DeviceGrid"));
  grid_->setModel(proxy_);
  grid_->setItemDelegate(new DeviceListDelegate(grid_));
  grid_->setSortingEnabled(true);
  // Starts with the devices seen last on top; the user's click on a header replaces this order.
  grid_->sortByColumn(kLastSeenColumn, Qt::DescendingOrder);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setWordWrap(false);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid_->verticalHeader()->hide();
  // Fixed heights: the view never measures 100 000 rows.
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setStretchLastSection(true);
  // The widths are matched to DeviceColumn by position, so a new column needs its width at the
  // same place in the table.
  for (int c = 0; c < kDeviceColumnCount; ++c) grid_->setColumnWidth(c, kColumnWidths[c]);

  auto* top = new QHBoxLayout;
  top->addWidget(filterEdit_, 1);
  top->addWidget(filterLabel_);
  top->addWidget(showAllButton_);
  top->addWidget(exportButton_);
  top->addWidget(closeButton_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->addLayout(top);
  column->addWidget(problemLabel_);
  column->addWidget(undoBar_);
  column->addWidget(grid_, 1);
  column->addWidget(countLabel_);

  connect(filterEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    proxy_->SetText(text);
    ShowCount();
  });
  // An empty filter lifts the fact and the MACs but leaves the typed text in force, so some rows
  // may stay hidden. No signal announces the filter itself, hence the explicit ShowFilter.
  connect(showAllButton_, &QPushButton::clicked, this, [this] {
    proxy_->SetFilter({});
    ShowFilter();
    ShowCount();
  });
  connect(exportButton_, &QPushButton::clicked, this, &DeviceListWindow::ExportRows);
  connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
  connect(undoButton_, &QPushButton::clicked, this, &DeviceListWindow::UndoForget);
  connect(grid_, &QWidget::customContextMenuRequested, this, &DeviceListWindow::ShowRowMenu);
  // Rows come and go with reads, forgets and the filter.
  for (QAbstractItemModel* model :
       {static_cast<QAbstractItemModel*>(model_), static_cast<QAbstractItemModel*>(proxy_)}) {
    // Both models are watched because the count line takes the known number from the model and the
    // shown number from the proxy.
    connect(model, &QAbstractItemModel::rowsInserted, this, &DeviceListWindow::ShowCount);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DeviceListWindow::ShowCount);
    connect(model, &QAbstractItemModel::modelReset, this, &DeviceListWindow::ShowCount);
  }
}

void DeviceListWindow::ShowFilter() {
  const QString text = DeviceFilterText(proxy_->Filter());
  filterLabel_->setText(text);
  filterLabel_->setVisible(!text.isEmpty());
  showAllButton_->setVisible(!text.isEmpty());
}

// The devices a scan only counted are mentioned only while the list is filtered to gone ones;
// otherwise zero makes DeviceCountText omit them.
void DeviceListWindow::ShowCount() {
  const int leftOut = proxy_->Filter().fact == DeviceFact::Gone ? facts_.goneLeftOut : 0;
  countLabel_->setText(DeviceCountText(model_->rowCount(), proxy_->rowCount(), leftOut));
}

// No value clears the line and hides it, which is how a successful read removes the loading text.
void DeviceListWindow::ShowProblem(const std::optional<QString>& problem) {
  problemLabel_->setText(problem.value_or(QString()));
  problemLabel_->setVisible(problem.has_value());
}

// Asked anew at each use rather than kept; no value means there is no inventory to read or change.
std::optional<std::string> DeviceListWindow::InventoryPath() const {
  if (!services_.inventoryPath) return std::nullopt;
  return services_.inventoryPath();
}

bool DeviceListWindow::Idle() const { return store_->Idle(); }

// A hidden window only remembers the facts, since Open reads the inventory anyway.
void DeviceListWindow::SetScan(const ScanFacts& facts) {
  facts_ = facts;
  stale_ = true;
  if (isVisible()) Reload();
}

// The filter is set before the window appears, so rows from an earlier read are not shown under
// the old one. The inventory is read at each opening, even when the rows are not stale.
void DeviceListWindow::Open(const DeviceFilter& filter) {
  proxy_->SetFilter(filter);
  ShowFilter();
  ShowCount();
  show();
  raise();
  activateWindow();
  // Asked after show(), once the window has its place on a screen.
  model_->SetToolTipLineWidth(ui::ToolTipLineWidth(*this));
  Reload();
}

// Reads the inventory without blocking and replaces the rows when the answer comes. Without a path
// the list is emptied at once.
void DeviceListWindow::Reload() {
  const std::optional<std::string> path = InventoryPath();
  if (!path) {
    model_->SetDevices({}, facts_);
    ShowProblem(DeviceListNoInventoryText());
    return;
  }
  // Numbers the reads so that only the latest counts: if read 2 starts before read 1 is delivered,
  // the answer to 1 finds loads_ at 2 and is dropped.
  const int load = ++loads_;
  // With rows already on show, a reload stays silent.
  if (model_->rowCount() == 0) ShowProblem(DeviceListLoadingText());
  store_->Load(
      *path, [this, load](const StoreOutcome& outcome, std::vector<inventory::Device> devices) {
        if (load != loads_) return;  // a later read is under way
        if (outcome.failure) {
          // The rows read before stay: they are what is known.
          ShowProblem(DeviceListFailureText(*outcome.failure));
          return;
        }
        // Cleared before EditDevice below, which takes a missing row in a stale list as a reason
        // to wait for another read.
        stale_ = false;
        model_->SetDevices(devices, facts_);
        ShowProblem(outcome.replaced);
        // Takes out the request before acting on it, so that it opens one dialog. A failed read
        // returns earlier and leaves the request for the next one.
        if (const std::optional<probe::MacAddress> mac = std::exchange(toEdit_, std::nullopt))
          EditDevice(*mac);
      });
}

// Sets the rows directly, without the store, and leaves the stale mark and the problem line as
// they are.
void DeviceListWindow::Fill(const std::vector<inventory::Device>& devices) {
  model_->SetDevices(devices, facts_);
}

// Maps a row as sorted and filtered to the model's row; null when it is out of range. The pointer
// leads into the model's rows and holds only until they change, so callers that wait for anything
// copy the device first.
const inventory::Device* DeviceListWindow::ShownDevice(int shownRow) const {
  if (shownRow < 0 || shownRow >= proxy_->rowCount()) return nullptr;
  return &model_->Row(proxy_->mapToSource(proxy_->index(shownRow, 0)).row()).device;
}

// Takes the first name that is not empty: the device's label, the label cell of its row, then its
// computer name. The MAC follows in brackets, or stands alone when there is no name.
QString DeviceListWindow::Who(const inventory::Device& device) const {
  const int row = model_->RowOf(device.mac);
  QString name = QString::fromStdString(device.label);
  if (name.isEmpty() && row >= 0) name = model_->Row(row).cells[kLabelColumn];
  if (name.isEmpty()) name = QString::fromStdString(device.name);
  const QString mac = QString::fromStdString(probe::FormatMac(device.mac));
  // Both values go in with one arg() call; in a chain, a "%2" inside the name would be replaced by
  // the MAC.
  return name.isEmpty() ? mac : QStringLiteral("%1（%2）").arg(name, mac);
}

// Builds the menu without showing it; null when there is no such row.
std::unique_ptr<QMenu> DeviceListWindow::RowMenu(int shownRow) {
  const inventory::Device* shown = ShownDevice(shownRow);
  if (!shown) return nullptr;
  // A copy, because a read may replace the rows while the menu is open.
  const inventory::Device device = *shown;
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("DeviceRowMenu"));
  AddEntry(*menu, QStringLiteral("唤醒 (Wake-on-LAN)"), "Wake", static_cast<bool>(commands_.wake),
           [this, device] {
             // Checked again on the click, as the entry's enabled state was fixed when the menu
             // was built.
             if (commands_.wake) commands_.wake(this, device);
           });
  menu->addSeparator();
  AddCopy(*menu, QStringLiteral("复制IP地址"), QString::fromStdString(device.address),
          "CopyAddress");
  AddCopy(*menu, QStringLiteral("复制MAC地址"),
          QString::fromStdString(probe::FormatMac(device.mac)), "CopyMac");
  AddCopy(*menu, QStringLiteral("复制计算机名称"), QString::fromStdString(device.name), "CopyName");
  menu->addSeparator();
  AddEntry(*menu, QStringLiteral("命名和备注…"), "NameDevice", InventoryPath().has_value(),
           [this, mac = device.mac] { EditDevice(mac); });
  AddEntry(*menu, QStringLiteral("从设备清单中删除…"), "Forget", InventoryPath().has_value(),
           [this, mac = device.mac] {
             // The row number from the menu may be out of date by now, so the device is looked up
             // by MAC. If it has gone, or the filter now hides it, nothing is forgotten.
             const int row = model_->RowOf(mac);
             if (row < 0) return;
             const QModelIndex shownIndex = proxy_->mapFromSource(model_->index(row, 0));
             if (shownIndex.isValid()) ForgetShownRow(shownIndex.row());
           });
  return menu;
}

void DeviceListWindow::ShowRowMenu(const QPoint& position) {
  const QModelIndex index = grid_->indexAt(position);
  if (!index.isValid()) return;
  std::unique_ptr<QMenu> menu = RowMenu(index.row());
  // exec() returns when the menu closes, so the menu lives long enough. The position is relative
  // to the viewport, not to the grid with its header.
  if (menu) menu->exec(grid_->viewport()->mapToGlobal(position));
}

// Asks first, when a confirm service is set, then has the store forget the device and offers the
// undo.
void DeviceListWindow::ForgetShownRow(int shownRow) {
  const inventory::Device* shown = ShownDevice(shownRow);
  const std::optional<std::string> path = InventoryPath();
  if (!shown || !path) return;
  // Copied before the question, during which the rows may change.
  const inventory::Device device = *shown;
  if (services_.confirm &&
      !services_.confirm(this, QStringLiteral("从设备清单中删除"), ForgetQuestionText(Who(device))))
    return;
  // Worded before the row is removed, since Who may need its label cell.
  const QString who = Who(device);
  store_->Forget(*path, device.mac, [this, device, who](const StoreOutcome& outcome, bool found) {
    if (outcome.failure) {
      ShowProblem(DeviceListFailureText(*outcome.failure));
      return;
    }
    // The row goes even when found is false, as the inventory does not hold the device either way.
    model_->RemoveDevice(device.mac);
    if (!found) return;  // another process forgot it first
    // There is one place for an undo: a second forget overwrites the first, which can then no
    // longer be undone here.
    forgotten_ = device;
    undoLabel_->setText(ForgottenText(who));
    undoBar_->show();
    emit DeviceForgotten(device.mac);
  });
}

void DeviceListWindow::UndoForget() {
  undoBar_->hide();
  const std::optional<std::string> path = InventoryPath();
  // Emptied before the store is asked, so a second click finds nothing to restore.
  const std::optional<inventory::Device> device = std::exchange(forgotten_, std::nullopt);
  if (!device || !path) return;
  store_->Restore(*path, *device,
                  [this, device = *device](const StoreOutcome& outcome, bool restored) {
                    if (outcome.failure) {
                      ShowProblem(DeviceListFailureText(*outcome.failure));
                      return;
                    }
                    if (!restored) {
                      // A scan recorded it again meanwhile: that row is newer.
                      Reload();
                      return;
                    }
                    model_->PutDevice(device);
                    emit DeviceRestored(device);
                  });
}

void DeviceListWindow::EditShownRow(int shownRow) {
  if (const inventory::Device* device = ShownDevice(shownRow)) EditDevice(device->mac);
}

// Opens the name and note dialog for a device, or puts the request off until its row has been
// read.
void DeviceListWindow::EditDevice(const probe::MacAddress& mac) {
  const int row = model_->RowOf(mac);
  if (row < 0) {
    // Not read yet: once it is.
    if (stale_ || !Idle()) toEdit_ = mac;
    return;
  }
  const inventory::Device device = model_->Row(row).device;
  // One dialog at a time: the earlier one is closed without saving.
  if (labelDialog_) labelDialog_->close();
  labelDialog_ = new DeviceLabelDialog(Who(device), device.label, device.note, this);
  labelDialog_->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog itself is captured, as labelDialog_ may point to a later one. Its texts are read
  // while accepted is being emitted, before the deferred deletion takes it.
  connect(labelDialog_, &QDialog::accepted, this, [this, device, dialog = labelDialog_] {
    SaveLabel(device, dialog->Label(), dialog->Note());
  });
  // open() returns at once; saving starts from the accepted signal.
  labelDialog_->open();
}

// Sends name and note to the store and leaves the row as it is until they are stored, so a refused
// label never shows in the list.
void DeviceListWindow::SaveLabel(const inventory::Device& device, std::string label,
                                 std::string note) {
  const std::optional<std::string> path = InventoryPath();
  if (!path) return;
  store_->SetLabel(*path, device.mac, label, note,
                   [this, device, label, note](const StoreOutcome& outcome, bool found) {
                     if (outcome.failure) {
                       ShowProblem(DeviceListFailureText(*outcome.failure));
                       return;
                     }
                     if (!found) {
                       // Forgotten by another window or the command line.
                       model_->RemoveDevice(device.mac);
                       return;
                     }
                     // The row is rebuilt from the device as it was when the dialog opened, with
                     // the two new texts put in.
                     inventory::Device named = device;
                     named.label = label;
                     named.note = note;
                     model_->PutDevice(named);
                     emit DeviceLabelled(named);
                   });
}

exporting::Grid DeviceListWindow::GridTexts() const { return proxy_->GridTexts(); }

// Hands over a function that makes the grid, not a finished one. It holds the shown rows in their
// shown order, so the filter and the sorting apply to the export too.
void DeviceListWindow::ExportRows() {
  export_->Run(this, [this] { return ExportSource{GridTexts(), std::nullopt}; });
}

SaveDialog& DeviceListWindow::ExportDialog() { return export_->Dialog(); }

// Closing the window hides it, so reopening it offers no undo of an earlier forget.
void DeviceListWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // An undo lasts while the window stays open.
  forgotten_.reset();
  undoBar_->hide();
}

}  // namespace zarvent::views
