#include "ClassifiedWindow.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include "ClassifiedColumns.h"
#include "ExportEntry.h"
#include "PlainText.h"
#include "ScanTexts.h"
#include "ViewServices.h"
#include "WindowFont.h"
#include "WindowPlacement.h"

namespace zarvent::views {

namespace {

constexpr int kColumnCount = 5;
// The space a grid cell leaves on either side of its text.
constexpr int kCellTextMargin = 4;
// Where the grid sits inside displayBox_: below its caption, inside its frame.
constexpr QMargins kGridInDisplayBox(2, 15, 2, 2);

template <typename Control>
Control* Place(Control* control, QRect geometry, const char* name) {
  control->setGeometry(geometry);
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

}  // namespace

ClassifiedWindow::ClassifiedWindow(const scan::ResultStore& results, const ViewServices& services,
                                   QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      results_(results),
      export_(std::make_unique<ExportEntry>(ExportWindow::Classified, services.newSaveDialog(),
                                            *services.boxes)) {
  setObjectName(QStringLiteral("Classified"));
  setWindowTitle(QStringLiteral("检测结果分类明细表"));
  setFont(ui::WindowFont());
  setFixedSize(kClientWidth, kClientHeight);
  // Centred the first time; later it comes back where it was left.
  ui::CentreOnFirstShow(*this);
  CreateControls();
  LayOut();
  FitColumns();
  Rebuild();  // the unreachable class, with no entries yet
}

ClassifiedWindow::~ClassifiedWindow() = default;

void ClassifiedWindow::CreateControls() {
  operationBox_ = Place(new QGroupBox(QStringLiteral("操作区"), this), {}, "GroupBox1");
  answeredButton_ = Place(new QRadioButton(QString::fromUtf8(scan::kStateConnected), operationBox_),
                          {33, 22, 113, 17}, "RadioButton1");
  unreachableButton_ =
      Place(new QRadioButton(QString::fromUtf8(scan::kStateDisconnected), operationBox_),
            {128, 22, 113, 17}, "RadioButton2");
  exportButton_ =
      Place(new QPushButton(QStringLiteral("导出◎"), operationBox_), {247, 18, 75, 25}, "Button1");
  closeButton_ =
      Place(new QPushButton(QStringLiteral("关闭☆"), operationBox_), {328, 18, 75, 25}, "Button2");
  displayBox_ = Place(new QGroupBox(QStringLiteral("显示区"), this), {}, "GroupBox2");
  grid_ = Place(new QTableWidget(displayBox_), {}, "StringGrid1");

  setTabOrder(exportButton_, answeredButton_);
  setTabOrder(answeredButton_, unreachableButton_);
  setTabOrder(unreachableButton_, closeButton_);

  // Row 0 is the header row, an ordinary row that scrolls and can be selected.
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->setColumnCount(kColumnCount);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  grid_->setShowGrid(true);
  grid_->setWordWrap(false);
  for (QHeaderView* header : {grid_->horizontalHeader(), grid_->verticalHeader()}) {
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);

  // A radio button fills the grid when it becomes checked, not when it is
  // clicked while checked already.
  connect(answeredButton_, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) ShowAnswered();
  });
  connect(unreachableButton_, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) ShowUnreachable();
  });
  connect(exportButton_, &QPushButton::clicked, this, &ClassifiedWindow::ExportRows);
  connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
}

void ClassifiedWindow::LayOut() {
  operationBox_->setGeometry(0, 0, width(), kOperationBoxHeight);
  displayBox_->setGeometry(0, kOperationBoxHeight, width(), height() - kOperationBoxHeight);
  grid_->setGeometry(displayBox_->rect().marginsRemoved(kGridInDisplayBox));
}

// ---- opening from the main window

void ClassifiedWindow::Open(bool answered) {
  if (results_.ScannedCount() <= 0) return;
  show();
  raise();
  activateWindow();
  openedOnAnswered_ = answered;
  Rebuild();
}

// ---- rebuild and fill

void ClassifiedWindow::Rebuild() {
  // Fill only sets the rows: a rebuild also starts at the top with nothing
  // selected and no current cell, which dropping the old rows gives.
  grid_->setRowCount(0);
  QRadioButton* chosen = openedOnAnswered_ ? answeredButton_ : unreachableButton_;
  chosen->setFocus();
  {
    // The rebuild fills once, also when the button was checked already.
    const QSignalBlocker block(chosen);
    chosen->setChecked(true);
  }
  if (chosen == answeredButton_)
    ShowAnswered();
  else
    ShowUnreachable();
}

void ClassifiedWindow::ShowAnswered() { Fill(true); }

void ClassifiedWindow::ShowUnreachable() { Fill(false); }

void ClassifiedWindow::Fill(bool answered) {
  grid_->show();
  shown_.clear();
  for (const scan::ResultRecord* record : results_.Entries(answered)) shown_.push_back(*record);
  SetRows(GridTexts());
}

void ClassifiedWindow::SetRows(const exporting::Grid& rows) {
  grid_->setRowCount(static_cast<int>(rows.size()));
  // Row 0 keeps its own height whatever the rows below it do.
  if (!rows.empty()) grid_->setRowHeight(0, kHeaderRowHeight);
  const QBrush fixedCell = palette().brush(QPalette::Button);
  const QBrush fixedText = palette().brush(QPalette::ButtonText);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < kColumnCount; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(rows[r].at(c)));
      if (c == 0) {
        // The fixed column: drawn like a button face, never selected.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(fixedCell);
        item->setForeground(fixedText);
      } else {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      }
      grid_->setItem(r, c, item);
    }
  }
  SetToolTips();
}

void ClassifiedWindow::SetToolTips() {
  // The grid holds the header row and a row for each of shown_.
  const int lineWidth = ui::ToolTipLineWidth(*this);
  for (int r = 1; r <= static_cast<int>(shown_.size()); ++r) {
    const scan::ResultRecord& record = shown_[static_cast<std::size_t>(r - 1)];
    for (int c = 1; c < kColumnCount; ++c) {
      QTableWidgetItem* item = grid_->item(r, c);
      // A name cut short by its column shows whole in the tooltip; "无" is no name.
      std::string wholeName;
      if (c == scan::kNameCell && !record.name.empty() &&
          grid_->fontMetrics().horizontalAdvance(item->text()) >
              grid_->columnWidth(c) - 2 * kCellTextMargin)
        wholeName = record.name;
      item->setToolTip(ui::PlainToolTip(
          QString::fromStdString(scan::CellToolTip(record, c, wholeName)), lineWidth));
    }
  }
}

// ---- buttons

void ClassifiedWindow::ExportRows() {
  export_->Run(this, [this] { return ExportSource{GridTexts(), std::nullopt}; });
}

exporting::Grid ClassifiedWindow::GridTexts() const {
  std::vector<const scan::ResultRecord*> records;
  for (const scan::ResultRecord& record : shown_) records.push_back(&record);
  return scan::ResultRows(records, scan::RowNumbers::DownTheList);
}

SaveDialog& ClassifiedWindow::ExportDialog() { return export_->Dialog(); }

// ---- size and place

void ClassifiedWindow::FitColumns() {
  const int width = ClassifiedColumnWidth(grid_->width(), grid_->columnCount());
  for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnWidth(c, width);
  if (grid_->rowCount() > 0) grid_->setRowHeight(0, kHeaderRowHeight);
  grid_->setColumnWidth(0, kFirstColumnWidth);
  SetToolTips();  // what is cut short depends on the widths
}

void ClassifiedWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
  FitColumns();
}

}  // namespace zarvent::views
