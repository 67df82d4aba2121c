// Names and makers a device gives itself, and messages that carry them, as
// every window shows them: the main list's cells and tooltips (a scan through
// the real window), the classified window's, the message boxes and the about
// window's text. Each shows the literal text, draws no picture and takes no
// more memory than a name needs, whatever markup the text holds.
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "AboutWindow.h"
#include "ApplicationTitle.h"
#include "ClassifiedWindow.h"
#include "DeviceListWindow.h"
#include "ExportEntry.h"
#include "FakeSaveDialog.h"
#include "MainWindowHarness.h"
#include "QtMessageBoxes.h"
#include "ResultListView.h"
#include "ScanTexts.h"
#include "ShownText.h"
#include "TestRecords.h"

using namespace zarvent;
using namespace zarvent::testing;

namespace {

const QString kResolverSource = QStringLiteral("名称来源：DNS/hosts");

// Peak resident memory from here on, in kB.
class PeakGrowth {
 public:
  PeakGrowth() {
    ResetPeakResident();
    start_ = StatusKb("VmHWM");
  }
  long Kb() const { return StatusKb("VmHWM") - start_; }

 private:
  long start_ = 0;
};

#define VERIFY_SMALL_GROWTH(growth)          \
  QVERIFY2(                                  \
      (growth).Kb() < kShowingMemoryBoundKb, \
      qPrintable(                            \
          QStringLiteral("peak resident memory grew by %1 kB showing a name").arg((growth).Kb())))

// The literal text, no picture, and a line of the text broken only where it
// does not fit on the screen: by the text, not by the layout.
#define COMPARE_SHOWN(shown, literal)                                                     \
  do {                                                                                    \
    const Shown& s = (shown);                                                             \
    QCOMPARE(s.text, (literal));                                                          \
    QCOMPARE(s.pictures, 0);                                                              \
    QCOMPARE(s.lines, s.breaks);                                                          \
    QVERIFY(s.breaks >= static_cast<int>(QString(literal).count(QLatin1Char('\n'))) + 1); \
    QVERIFY(s.width <= QGuiApplication::primaryScreen()->availableGeometry().width());    \
  } while (false)

// The text a delegate draws in a cell too narrow for the name: the literal
// name's start and end, cut with one "…" where the style cuts.
void VerifyDrawnPartsOf(const QStringList& drawn, const QString& name) {
  const QString text = drawn.join(QString());
  const QStringList parts = text.split(QChar(0x2026));
  QVERIFY2(parts.size() == 2, qPrintable(text));
  QVERIFY2(parts[0].size() + parts[1].size() >= 4, qPrintable(text));
  QVERIFY2(name.startsWith(parts[0]) && name.endsWith(parts[1]), qPrintable(text));
}

// Message boxes as the user sees them: each box is read as shown, then closed.
class ReadMessageBoxes : public ui::QtMessageBoxes {
 public:
  struct Read {
    QString given;
    Shown shown;
  };
  std::vector<Read> read;

  void Show(QWidget* owner, const QString& title, const QString& text, ui::BoxIcon icon) override {
    read.push_back({text, {}});
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        read.back().shown = ShownBy(*label);
      box->done(0);
    });
    closer.start();
    ui::QtMessageBoxes::Show(owner, title, text, icon);
  }
};

}  // namespace

class OutsideTextShownPlainTest : public QObject {
  Q_OBJECT
 private slots:
  void mainListName_data() { AddMarkupNameRows(); }
  void mainListName();
  void mainListMaker_data() { AddMarkupNameRows(); }
  void mainListMaker();
  void classifiedWindow_data() { AddMarkupNameRows(); }
  void classifiedWindow();
  void goneDevicesWindow_data() { AddMarkupNameRows(); }
  void goneDevicesWindow();
  void messageBoxes_data() { AddMarkupNameRows(); }
  void messageBoxes();
  void aboutText_data() { AddMarkupNameRows(); }
  void aboutText();
  void cleanup() { ForgetToolTip(); }
};

// A host that calls itself the name, scanned by the real window: the name cell
// draws the literal name cut short and its tooltip the whole name above its source.
void OutsideTextShownPlainTest::mainListName() {
  QFETCH(QString, name);
  MainWindowHarness h;
  h.prober.answering = {"192.0.2.1"};
  const std::string given = name.toStdString();
  h.hostName = [given](uint32_t) { return probe::LookupResult::Found(given); };
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "1");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  QTRY_VERIFY(!window.ScanRunning());
  app::ResultListView& list = *window.ResultList();
  QCOMPARE(list.model()->rowCount(), 1);
  const QModelIndex nameIndex = list.model()->index(0, scan::kNameCell);
  QCOMPARE(nameIndex.data().toString(), name);

  const PeakGrowth growth;
  COMPARE_SHOWN(ShownToolTipAt(*list.viewport(), list.CellRects(0)[scan::kNameCell].center()),
                name + "\n" + kResolverSource);
  DrawnText drawn;
  {
    QPainter painter(&drawn);
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.widget = &list;
    option.rect = QRect(QPoint(0, 0), list.CellRects(0)[scan::kNameCell].size());
    list.itemDelegate()->paint(&painter, option, nameIndex);
  }
  VerifyDrawnPartsOf(drawn.texts, name);
  QCOMPARE(drawn.pictures, 0);
  window.grab();
  VERIFY_SMALL_GROWTH(growth);
}

// A maker as the registry could name it, over the MAC cell alone and in a
// conflict's lines.
void OutsideTextShownPlainTest::mainListMaker() {
  QFETCH(QString, name);
  const std::string maker = name.toStdString();
  scan::ResultStore store;
  store.BeginScan();
  scan::ResultRecord first = HostRecord("192.0.2.1", true, "pc", "00-1B-21-00-00-01", maker, 0.4);
  first.kind = {scan::DeviceKind::Network, scan::KindBasis::Vendor, {maker}};
  store.Add(first);
  scan::ResultRecord conflict = HostRecord("192.0.2.2", true, "pc2", "00-1B-21-00-00-02", maker);
  conflict.macs.push_back({{0x00, 0x1B, 0x21, 0, 0, 0x22}, maker});
  store.Add(conflict);
  app::ResultListView view(store);
  view.resize(630, 450);
  view.Rows().SetRowCount(2);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));

  const PeakGrowth growth;
  COMPARE_SHOWN(ShownToolTipAt(*view.viewport(), view.CellRects(0)[scan::kMacCell].center()), name);
  COMPARE_SHOWN(ShownToolTipAt(*view.viewport(), view.CellRects(1)[scan::kMacCell].center()),
                "IP地址冲突\n00-1B-21-00-00-02  " + name + "\n00-1B-21-00-00-22  " + name);
  // The kind's line names the maker that decided it.
  COMPARE_SHOWN(ShownToolTipAt(*view.viewport(), view.CellRects(0)[1].center()),
                "设备类型：网络设备（厂商：" + name + "）");
  VERIFY_SMALL_GROWTH(growth);
}

// The classified window's grid: the cell holds the literal name, its default
// delegate draws it cut short, and the tooltips show name and maker whole.
void OutsideTextShownPlainTest::classifiedWindow() {
  QFETCH(QString, name);
  ui::RecordingMessageBoxes boxes;
  scan::ResultStore store;
  store.BeginScan();
  scan::ResultRecord host = HostRecord("192.0.2.1", true, name.toStdString(), "00-1B-21-00-00-01",
                                       name.toStdString(), 0.3);
  host.kind = {scan::DeviceKind::Printer, scan::KindBasis::Vendor, {name.toStdString()}};
  store.Add(host);
  views::ClassifiedWindow window(store, FakeViewServices(boxes));
  window.show();
  window.Open(true);
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTableWidget& grid = *window.Grid();
  QTableWidgetItem* nameItem = grid.item(1, scan::kNameCell);
  QCOMPARE(nameItem->text(), name);

  const PeakGrowth growth;
  const QRect nameCell = grid.visualItemRect(nameItem);
  COMPARE_SHOWN(ShownToolTipAt(*grid.viewport(), nameCell.center()), name + "\n" + kResolverSource);
  COMPARE_SHOWN(
      ShownToolTipAt(*grid.viewport(), grid.visualItemRect(grid.item(1, scan::kMacCell)).center()),
      name);
  COMPARE_SHOWN(ShownToolTipAt(*grid.viewport(), grid.visualItemRect(grid.item(1, 1)).center()),
                "设备类型：打印机（厂商：" + name + "）");
  DrawnText drawn;
  {
    QPainter painter(&drawn);
    QStyleOptionViewItem option;
    option.initFrom(grid.viewport());
    option.widget = &grid;
    option.rect = QRect(QPoint(0, 0), nameCell.size());
    grid.itemDelegate()->paint(&painter, option, grid.model()->index(1, scan::kNameCell));
  }
  VerifyDrawnPartsOf(drawn.texts, name);
  QCOMPARE(drawn.pictures, 0);
  window.grab();
  VERIFY_SMALL_GROWTH(growth);
}

// The device list: names and makers the inventory kept from earlier scans,
// in the cells and their tooltips, literal.
void OutsideTextShownPlainTest::goneDevicesWindow() {
  QFETCH(QString, name);
  ui::RecordingMessageBoxes boxes;
  views::ViewServices services = FakeViewServices(boxes);
  services.inventoryPath = nullptr;  // only the devices filled in
  views::DeviceListWindow window(services);
  inventory::Device device;
  device.mac = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x01};
  device.address = "192.0.2.1";
  device.name = name.toStdString();
  device.nameSource = scan::NameSource::Resolver;
  device.vendor = name.toStdString();
  window.Open();
  window.Fill({device});
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTableView& grid = *window.Grid();
  const PeakGrowth growth;
  for (int column : {views::kNameColumn, views::kVendorColumn}) {
    const QModelIndex cell = grid.model()->index(0, column);
    QCOMPARE(cell.data().toString(), name);
    COMPARE_SHOWN(ShownToolTipAt(*grid.viewport(), grid.visualRect(cell).center()), name);
  }
  window.grab();
  VERIFY_SMALL_GROWTH(growth);
}

// Boxes that carry outside text: an export to a file the name made up, which
// the system refuses, and a failure whose message holds the name.
void OutsideTextShownPlainTest::messageBoxes() {
  QFETCH(QString, name);
  ReadMessageBoxes boxes;
  QTemporaryDir folder;
  views::ExportEntry entry(views::ExportWindow::Main, std::make_unique<FakeSaveDialog>(), boxes);
  FakeOf(entry.Dialog()).answers = {folder.filePath(name + QStringLiteral("/hosts.txt"))};
  QWidget owner;
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));

  const PeakGrowth growth;
  entry.Run(&owner, [] {
    return views::ExportSource{{{"序号", "IP地址"}, {"1", "192.0.2.1"}}, std::nullopt};
  });
  boxes.Error(&owner, ui::kApplicationTitle, QStringLiteral("Error:") + name);
  QCOMPARE(boxes.read.size(), std::size_t{2});
  for (const ReadMessageBoxes::Read& read : boxes.read) {
    QVERIFY2(read.given.contains(name), qPrintable(read.given));
    QCOMPARE(read.shown.text, ui::DisplayText(read.given));
    QCOMPARE(read.shown.pictures, 0);
  }
  VERIFY_SMALL_GROWTH(growth);
}

// The about window's text box types whatever it is given as it stands.
void OutsideTextShownPlainTest::aboutText() {
  QFETCH(QString, name);
  about::AboutWindow window(nullptr, {name.toStdString()});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const PeakGrowth growth;
  window.TypeNextPiece();
  window.grab();
  QCOMPARE(window.TextEdit()->toPlainText(), name);
  int pictures = 0;
  for (QTextBlock block = window.TextEdit()->document()->begin(); block.isValid();
       block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) ++pictures;
  QCOMPARE(pictures, 0);
  VERIFY_SMALL_GROWTH(growth);
}

QTEST_MAIN(OutsideTextShownPlainTest)
#include "tst_OutsideTextShownPlain.moc"
