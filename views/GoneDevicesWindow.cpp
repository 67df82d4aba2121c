/*
 * Shows a list of departed devices in a fixed-look grid and exports the same rows. SetDevices
 * stores the list and Fill rebuilds the count label and the grid from it; GridTexts derives the
 * rows anew for both the grid and the export, so the two agree. Geometry is computed by hand:
 * LayOut places the controls, then FitColumns divides the grid's width.
 */
#include "GoneDevicesWindow.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "DeviceTexts.h"
#include "ExportEntry.h"
#include "PlainText.h"
#include "ViewServices.h"
#include "WindowFont.h"
#include "WindowPlacement.h"

namespace zarvent::views {

namespace {

constexpr int kColumnCount = 6;
constexpr int kNumberColumnWidth = 36;
constexpr int kHeaderRowHeight = 30;
constexpr int kRowHeight = 24;
constexpr QMargins kGridInDisplayBox(2, 15, 2, 2);

}  // namespace

// Classified makes the export entry keep the typed file name after a failed workbook export. Qt
// holds back the resize event of a hidden widget until it is shown, so resize() does not reach
// LayOut before CreateControls has made the controls, and LayOut is called here directly.
GoneDevicesWindow::GoneDevicesWindow(const ViewServices& services, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      export_(std::make_unique<ExportEntry>(ExportWindow::Classified, services.newSaveDialog(),
                                            *services.boxes)) {
  setObjectName(QStringLiteral("GoneDevices"));
  setWindowTitle(QStringLiteral("已离线设备"));
  setFont(ui::WindowFont());
  resize(kClientWidth, kClientHeight);
  ui::CentreOnFirstShow(*this);
  CreateControls();
  LayOut();
  Fill();
}

// Defined here because the header only forward-declares ExportEntry, and unique_ptr needs the
// complete type to delete it.
GoneDevicesWindow::~GoneDevicesWindow() = default;

void GoneDevicesWindow::CreateControls() {
  operationBox_ = new QGroupBox(QStringLiteral("操作区"), this);
  countLabel_ = new QLabel(operationBox_);
  countLabel_->setGeometry(12, 22, 300, 17);
  exportButton_ = new QPushButton(QStringLiteral("导出◎"), operationBox_);
  closeButton_ = new QPushButton(QStringLiteral("关闭☆"), operationBox_);
  displayBox_ = new QGroupBox(QStringLiteral("显示区"), this);
  grid_ = new QTableWidget(displayBox_);
  grid_->setObjectName(QStringLiteral("GoneDeviceGrid"));

  // As the classified window's grid: row 0 is the header row.
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->setColumnCount(kColumnCount);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  grid_->setWordWrap(false);
  grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

  connect(exportButton_, &QPushButton::clicked, this, &GoneDevicesWindow::ExportRows);
  connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
}

// At the initial width of 620 the label becomes 440 wide and ends at 12 + 440 = 452, just before
// the export button at 453.
void GoneDevicesWindow::LayOut() {
  operationBox_->setGeometry(0, 0, width(), kOperationBoxHeight);
  // Room for the count of a long list that left devices out, up to the buttons.
  countLabel_->resize(std::max(300, width() - 180), countLabel_->height());
  closeButton_->setGeometry(width() - 86, 18, 75, 25);
  exportButton_->setGeometry(width() - 167, 18, 75, 25);
  displayBox_->setGeometry(0, kOperationBoxHeight, width(), height() - kOperationBoxHeight);
  grid_->setGeometry(displayBox_->rect().marginsRemoved(kGridInDisplayBox));
}

// Refills even while hidden, which is why Open only has to show the window. leftOut reaches the
// count label but adds no rows.
void GoneDevicesWindow::SetDevices(std::vector<inventory::Device> gone, int leftOut) {
  gone_ = std::move(gone);
  leftOut_ = leftOut;
  Fill();
}

void GoneDevicesWindow::Open() {
  show();
  raise();
  activateWindow();
}

exporting::Grid GoneDevicesWindow::GridTexts() const { return GoneDeviceRows(gone_); }

void GoneDevicesWindow::Fill() {
  countLabel_->setText(GoneCountText(static_cast<int>(gone_.size()), leftOut_));
  const exporting::Grid rows = GridTexts();
  // Dropping to zero rows first deletes the old items and row heights, so the header height is set
  // again below.
  grid_->setRowCount(0);
  grid_->setRowCount(static_cast<int>(rows.size()));
  grid_->setRowHeight(0, kHeaderRowHeight);
  const QBrush fixedCell = palette().brush(QPalette::Button);
  const QBrush fixedText = palette().brush(QPalette::ButtonText);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < kColumnCount; ++c) {
      const QString text = QString::fromStdString(rows[static_cast<std::size_t>(r)].at(c));
      auto* item = new QTableWidgetItem(text);
      // The header row and the number column can't be selected and take button colours, to look
      // like fixed cells.
      if (r == 0 || c == 0) {
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(fixedCell);
        item->setForeground(fixedText);
      } else {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // A name or a maker may be wider than its column; shown whole and plain.
        item->setToolTip(ui::PlainToolTip(text, ui::ToolTipLineWidth(*this)));
      }
      // The table takes ownership of the item and deletes it with its row.
      grid_->setItem(r, c, item);
    }
  FitColumns();
}

// Integer division may leave a few pixels free on the right: a viewport of 614 leaves 578, so five
// columns of 115 and 3 over.
void GoneDevicesWindow::FitColumns() {
  const int rest = std::max(0, grid_->viewport()->width() - kNumberColumnWidth);
  grid_->setColumnWidth(0, kNumberColumnWidth);
  for (int c = 1; c < kColumnCount; ++c) grid_->setColumnWidth(c, rest / (kColumnCount - 1));
}

void GoneDevicesWindow::ExportRows() {
  // Run calls this before and after the dialog, so a list set meanwhile is what gets written.
  // nullopt gives a workbook as many rows as the grid.
  export_->Run(this, [this] { return ExportSource{GridTexts(), std::nullopt}; });
}

SaveDialog& GoneDevicesWindow::ExportDialog() { return export_->Dialog(); }

void GoneDevicesWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // LayOut goes first, since FitColumns measures the viewport it has just resized.
  LayOut();
  FitColumns();
}

}  // namespace zarvent::views
