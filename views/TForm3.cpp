#include "TForm3.h"

#include "WindowPlacement.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableWidget>

#include "ClassifiedRows.h"
#include "ExportEntry.h"
#include "ViewServices.h"

namespace zarvent::views {

namespace {

constexpr int kColumnCount = 5;
// Where the grid sits inside GroupBox2: below its caption, inside its frame.
constexpr QMargins kGridInGroupBox2(2, 15, 2, 2);

QFont WindowFont() {
  QFont font;
  // Tahoma where it exists; close relatives elsewhere, and a Chinese face for
  // the Chinese texts.
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(11);  // 8 point on the 96-dpi screens the layout was drawn for
  return font;
}

template <typename Control>
Control* Place(Control* control, QRect geometry, const char* name) {
  control->setGeometry(geometry);
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

}  // namespace

TForm3::TForm3(const scan::ResultStore& results, const ViewServices& services, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      results_(results),
      export_(std::make_unique<ExportEntry>(ExportWindow::Classified, services.newSaveDialog(),
                                            *services.boxes, services.programFolder)) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("检测结果分类明细表"));
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);
  CreateControls();
  LayOut();
  FormResize();
  Button3Click();  // the unreachable class, with no entries yet
}

TForm3::~TForm3() = default;

void TForm3::CreateControls() {
  GroupBox1 = Place(new QGroupBox(QStringLiteral("操作区"), this), {}, "GroupBox1");
  RadioButton1 = Place(new QRadioButton(QStringLiteral("连接成功"), GroupBox1), {33, 22, 113, 17},
                       "RadioButton1");
  RadioButton2 = Place(new QRadioButton(QStringLiteral("网络断开"), GroupBox1), {128, 22, 113, 17},
                       "RadioButton2");
  Button1 =
      Place(new QPushButton(QStringLiteral("导出◎"), GroupBox1), {247, 18, 75, 25}, "Button1");
  Button2 =
      Place(new QPushButton(QStringLiteral("关闭☆"), GroupBox1), {328, 18, 75, 25}, "Button2");
  GroupBox2 = Place(new QGroupBox(QStringLiteral("显示区"), this), {}, "GroupBox2");
  StringGrid1 = Place(new QTableWidget(GroupBox2), {}, "StringGrid1");

  setTabOrder(Button1, RadioButton1);
  setTabOrder(RadioButton1, RadioButton2);
  setTabOrder(RadioButton2, Button2);

  // Row 0 is the header row, an ordinary row that scrolls and can be selected.
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setColumnCount(kColumnCount);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid1->setShowGrid(true);
  StringGrid1->setWordWrap(false);
  for (QHeaderView* header : {StringGrid1->horizontalHeader(), StringGrid1->verticalHeader()}) {
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  StringGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);

  // A radio button fills the grid when it becomes checked, not when it is
  // clicked while checked already.
  connect(RadioButton1, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) RadioButton1Click();
  });
  connect(RadioButton2, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) RadioButton2Click();
  });
  connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
}

void TForm3::LayOut() {
  GroupBox1->setGeometry(0, 0, width(), kGroupBox1Height);
  GroupBox2->setGeometry(0, kGroupBox1Height, width(), height() - kGroupBox1Height);
  StringGrid1->setGeometry(GroupBox2->rect().marginsRemoved(kGridInGroupBox2));
}

// ---- opening from the main window

void TForm3::Open(bool answered) {
  if (results_.ScannedCount() <= 0) return;
  show();
  raise();
  activateWindow();
  openedOnAnswered_ = answered;
  Button3Click();
}

// ---- rebuild and fill

void TForm3::Button3Click() {
  StringGrid1->clearContents();
  SetRows({scan::GridHeader()});
  StringGrid1->hide();
  QRadioButton* chosen = openedOnAnswered_ ? RadioButton1 : RadioButton2;
  chosen->setFocus();
  {
    // The rebuild fills once, also when the button was checked already.
    const QSignalBlocker block(chosen);
    chosen->setChecked(true);
  }
  if (chosen == RadioButton1)
    RadioButton1Click();
  else
    RadioButton2Click();
}

void TForm3::RadioButton1Click() { Fill(true); }

void TForm3::RadioButton2Click() { Fill(false); }

void TForm3::Fill(bool answered) {
  StringGrid1->show();
  SetRows(ClassifiedRows(results_.Entries(answered)));
}

void TForm3::SetRows(const std::vector<ClassifiedRow>& rows) {
  StringGrid1->setRowCount(static_cast<int>(rows.size()));
  // Row 0 keeps its own height whatever the rows below it do.
  if (!rows.empty()) StringGrid1->setRowHeight(0, kHeaderRowHeight);
  const QBrush fixedCell = palette().brush(QPalette::Button);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < kColumnCount; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
      if (c == 0) {
        // The fixed column: drawn like a button face, never selected.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(fixedCell);
      } else {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      }
      StringGrid1->setItem(r, c, item);
    }
  }
}

// ---- buttons

void TForm3::Button1Click() {
  export_->Run(this, [this] { return ExportSource{GridTexts(), {}, {}}; });
}

void TForm3::Button2Click() { close(); }

exporting::Grid TForm3::GridTexts() const {
  exporting::Grid grid(static_cast<std::size_t>(StringGrid1->rowCount()));
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    for (int c = 0; c < StringGrid1->columnCount(); ++c) {
      const QTableWidgetItem* item = StringGrid1->item(r, c);
      grid[r].push_back(item ? item->text().toStdString() : std::string());
    }
  }
  return grid;
}

SaveDialog& TForm3::SaveDialog1() { return export_->SaveDialog1(); }

// ---- size and place

void TForm3::FormResize() {
  const int width = ClassifiedColumnWidth(StringGrid1->width(), StringGrid1->columnCount());
  for (int c = 0; c < StringGrid1->columnCount(); ++c) StringGrid1->setColumnWidth(c, width);
  if (StringGrid1->rowCount() > 0) StringGrid1->setRowHeight(0, kHeaderRowHeight);
  StringGrid1->setColumnWidth(0, kFirstColumnWidth);
}

void TForm3::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
  FormResize();
}

void TForm3::showEvent(QShowEvent* event) {
  if (!placed_) {
    // Centred on the screen the first time; later it comes back where it was left.
    placed_ = true;
    app::CentreOnScreen(*this);
  }
  QWidget::showEvent(event);
}

}  // namespace zarvent::views
