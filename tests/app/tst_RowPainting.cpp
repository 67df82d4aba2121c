// The result list's rows, checked on the rendered pixels: fill, text colour,
// icon place, separator line, row height, columns that follow the width, and
// a row without a record.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "ApplicationTitle.h"
#include "HostIcons.h"
#include "MainWindowHarness.h"
#include "PaletteShades.h"
#include "ResultListView.h"
#include "ResultRowDelegate.h"
#include "ScanTexts.h"
#include "TestPalettes.h"
#include "TestRecords.h"

using namespace zarvent;
using namespace zarvent::testing;

// Renders list rows into images and compares their pixels with expected colours, pictures or
// contrast. The cases on fill, icon and long text share one store and one view, which
// initTestCase() fills and shows before the other slots run; they only read them, through
// Render(). Cases that need other records, palettes or widths build a view of their own, so the
// order of the cases does not matter. The last part works on a whole main window from the harness,
// for the row without a record and for the count label.
class RowPaintingTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void rows_data();
  void rows();
  void iconPlace_data();
  void iconPlace();
  void longTextStaysInItsCell();
  void equalColumns_data();
  void equalColumns();
  void columnsFollowTheWidth();
  void rowWithoutRecordRestarts();
  void iconsToldApart();
  void toolTips_data();
  void toolTips();
  void readableInLightAndDarkPalettes_data();
  void readableInLightAndDarkPalettes();
  void countLabelsReadable_data();
  void countLabelsReadable();

 private:
  // Paints the shared view afresh at each call; no image is kept between cases.
  QImage Render();
  // Declared before the view that is built on it: members are destroyed in reverse order, so the
  // view goes first.
  scan::ResultStore store_;
  std::unique_ptr<app::ResultListView> view_;
};

namespace {

// Red and dark exclude each other (red above 180 or below 110). Pale pixels at the edges of
// letters may count as neither, so the callers ask for some ink and not for an exact amount.
bool IsRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 110 && qBlue(p) < 110; }
bool IsDark(QRgb p) { return qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110; }

struct Ink {
  int red = 0;
  int dark = 0;
};

// Text pixels inside a rectangle, the separator row left out.
Ink InkIn(const QImage& image, const QRect& area) {
  Ink ink;
  // bottom() is the last line inside the area, so < leaves out just that one: a 50 pixel row
  // starting at 0 is read from 0 to 48.
  for (int y = area.top(); y < area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      QRgb p = image.pixel(x, y);
      if (IsRed(p)) ++ink.red;
      if (IsDark(p)) ++ink.dark;
    }
  return ink;
}

}  // namespace

// The row numbers used by the shared cases come from this order: 0 answered, 1 silent, 2 silent
// and current, 3 a very long name, 4 present by ARP only.
void RowPaintingTest::initTestCase() {
  store_.BeginScan();
  AddHost(store_, "192.0.2.1", true, "alpha", "0A-1B-2C-3D-4E-5F");
  AddHost(store_, "192.0.2.2", false);
  AddHost(store_, "192.0.2.3", false);
  // 200 wide letters cannot fit a 126 pixel column. The MAC is the same as in row 0, so the two
  // MAC cells can be compared.
  AddHost(store_, "192.0.2.4", true, std::string(200, 'W'), "0A-1B-2C-3D-4E-5F");
  // Built as a host without an answer, then marked as seen by ARP; the name and the MAC stay.
  scan::ResultRecord arpOnly = HostRecord("192.0.2.5", false, "beta", "0A-1B-2C-3D-4E-5F");
  arpOnly.presence = scan::Presence::ArpOnly;
  store_.Add(arpOnly);
  view_ = std::make_unique<app::ResultListView>(store_);
  // 630 divides evenly into five columns of 126, and the five rows take 5 x 50 = 250 of the
  // height.
  view_->resize(630, 307);
  view_->Rows().SetRowCount(5);
  view_->show();
  QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  // Row 2 carries the focus mark; nothing is selected.
  view_->selectionModel()->setCurrentIndex(view_->model()->index(2, 0),
                                           QItemSelectionModel::NoUpdate);
}

namespace {

// Overrides what HostRecord filled in. A record without a name gets no source, whatever was
// passed, and an empty list of MACs keeps the record's own.
scan::ResultRecord Present(scan::ResultRecord record, scan::Presence presence,
                           scan::NameSource source, std::vector<scan::SeenMac> macs = {}) {
  record.presence = presence;
  record.nameSource = record.name.empty() ? scan::NameSource::None : source;
  if (!macs.empty()) record.macs = std::move(macs);
  return record;
}

// Each line holds a MAC and what is known of its maker. The second one has no vendor, and its
// first byte 02 has the locally administered bit set, so that note stands in the vendor's place.
const std::string kConflictTip = std::string("IP地址冲突\n00-1B-21-00-00-05  Intel Corporate\n") +
                                 "02-00-00-00-00-05  本地管理地址（随机或私有MAC）";

}  // namespace

// The row numbers refer to the seven records that toolTips() adds, not to the shared store.
void RowPaintingTest::toolTips_data() {
  using scan::NameSource;
  using scan::Presence;
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("tip");
  const QString none;
  QTest::newRow("vendor over the MAC") << 0 << scan::kMacCell << "Intel Corporate";
  QTest::newRow("source over the name") << 0 << scan::kNameCell << "名称来源：DNS/hosts";
  QTest::newRow("nothing over an answered address") << 0 << 1 << none;
  // Row 1 has neither a MAC nor a name, so there is nothing to explain.
  QTest::newRow("nothing over a silent host's MAC") << 1 << scan::kMacCell << none;
  QTest::newRow("nothing over a silent host's name") << 1 << scan::kNameCell << none;
  QTest::newRow("nothing over a silent host's state") << 1 << 2 << none;
  // This record does carry a vendor, "Acme", but the first byte 02 marks the address as locally
  // administered, and the note wins.
  QTest::newRow("locally administered MAC")
      << 2 << scan::kMacCell << "本地管理地址（随机或私有MAC）";
  QTest::newRow("NetBIOS name") << 2 << scan::kNameCell << "名称来源：NetBIOS";
  // Row 6 has a MAC but an empty vendor, and its address is not locally administered: no tooltip,
  // not a blank one.
  QTest::newRow("unknown maker") << 6 << scan::kMacCell << none;
  QTest::newRow("ARP only, address") << 3 << 1 << "未响应Ping，但有ARP应答：该地址已被设备使用";
  QTest::newRow("ARP only, state") << 3 << 2 << "未响应Ping，但有ARP应答：该地址已被设备使用";
  QTest::newRow("ARP only, mDNS name") << 3 << scan::kNameCell << "名称来源：mDNS";
  // Two facts apply to this row: the ARP note comes first, then the conflict with its MACs.
  QTest::newRow("conflict, row")
      << 4 << 1
      << QString::fromStdString("未响应Ping，但有ARP应答：该地址已被设备使用\n" + kConflictTip);
  // Over the MAC only the conflict is told, without the ARP note.
  QTest::newRow("conflict, MAC") << 4 << scan::kMacCell << QString::fromStdString(kConflictTip);
  // The whole name is added only because the cell cuts it; the short names above give just the
  // source.
  QTest::newRow("name cut short") << 5 << scan::kNameCell
                                  << QString(200, 'W') + "\n名称来源：DNS/hosts";
}

// Over each cell: the vendor over the MAC, the name's source over the name
// (and the whole name when the cell cuts it), over the rest of a present
// silent host's row why it counts, and every MAC of a conflict.
void RowPaintingTest::toolTips() {
  QFETCH(int, row);
  QFETCH(int, column);
  QFETCH(QString, tip);
  using scan::NameSource;
  using scan::Presence;
  // A store of its own, as the shared one lacks the vendors, name sources and conflict needed
  // here.
  scan::ResultStore store;
  store.BeginScan();
  AddHost(store, "192.0.2.1", true, "alpha", "00-1B-21-00-00-01", "Intel Corporate", 0.4);
  AddHost(store, "192.0.2.2", false);
  store.Add(Present(HostRecord("192.0.2.3", true, "GAMMA", "02-00-00-00-00-03", "Acme", 0.2),
                    Presence::Answered, NameSource::Netbios));
  store.Add(Present(HostRecord("192.0.2.4", false, "printer.local", "00-1B-21-00-00-04", "Intel"),
                    Presence::ArpOnly, NameSource::Mdns));
  // The two MACs given last replace the record's own; the first of them is the same address again.
  store.Add(Present(HostRecord("192.0.2.5", false, "", "00-1B-21-00-00-05", "Intel Corporate"),
                    Presence::ArpOnly, NameSource::None,
                    {{{0x00, 0x1B, 0x21, 0, 0, 5}, "Intel Corporate"}, {{2, 0, 0, 0, 0, 5}, ""}}));
  AddHost(store, "192.0.2.6", true, std::string(200, 'W'), "00-1B-21-00-00-06", "", 0.1);
  AddHost(store, "192.0.2.7", true, "eta", "00-1B-21-00-00-07", "", 0.2);
  app::ResultListView view(store);
  view.resize(630, 450);
  // All seven rows, 7 x 50 = 350 pixels, have to lie within the 450 pixel view, as the tooltip is
  // looked up by position.
  view.Rows().SetRowCount(7);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  // Goes through the view and not the model: the point at the cell's centre must first be traced
  // back to its row and column, and the view knows how wide the cell is and whether the name is
  // cut.
  QCOMPARE(view.ToolTipAt(view.CellRects(row)[static_cast<std::size_t>(column)].center()), tip);
}

// The three pictures differ in shape and colour: no two share most pixels,
// and only the one of a host that ignores ping is amber.
void RowPaintingTest::iconsToldApart() {
  const scan::Presence presences[] = {scan::Presence::Answered, scan::Presence::Unreachable,
                                      scan::Presence::ArpOnly};
  auto amber = [](const QImage& icon) {
    int count = 0;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x) {
        const QColor c = icon.pixelColor(x, y);
        // Nearly transparent pixels are passed over, since their colour would hardly show.
        if (c.alpha() > 200 && c.red() > 200 && c.green() > 140 && c.green() < 210 && c.blue() < 80)
          ++count;
      }
    return count;
  };
  for (scan::Presence a : presences) {
    const QImage& first = app::HostIconImage(a);
    // Checks both directions: the ARP-only icon must have more than 40 amber pixels, the two
    // others must not.
    QCOMPARE(amber(first) > 40, a == scan::Presence::ArpOnly);
    for (scan::Presence b : presences) {
      if (a == b) continue;
      const QImage& second = app::HostIconImage(b);
      int differing = 0;
      // Walks the first picture's size for both, so the icons must be equally large.
      for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
          if (first.pixel(x, y) != second.pixel(x, y)) ++differing;
      QVERIFY2(
          differing > 80,
          qPrintable(QString("%1 vs %2: %3 pixels differ").arg(int(a)).arg(int(b)).arg(differing)));
    }
  }
}

// The fixed format matters, as QImage's comparison also looks at the format. Callers index the
// image with widget coordinates, which fits a device pixel ratio of 1.
QImage RowPaintingTest::Render() {
  return view_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The colours are those of the default light look; other palettes are judged by contrast further
// down.
void RowPaintingTest::rows_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<QColor>("fill");
  QTest::addColumn<bool>("redText");
  QTest::newRow("answered") << 0 << QColor(255, 255, 255) << false;
  QTest::newRow("unreachable") << 1 << QColor(255, 255, 255) << true;
  // The same kind of record as row 1: being the current row gives it the highlight fill and takes
  // away the red text.
  QTest::newRow("unreachable, focused") << 2 << QColor(255, 241, 197) << false;
  QTest::newRow("ARP only: in use, not red") << 4 << QColor(255, 255, 255) << false;
}

// Checks the row's geometry first, since the later pixel positions are all derived from it.
void RowPaintingTest::rows() {
  QFETCH(int, row);
  QFETCH(QColor, fill);
  QFETCH(bool, redText);

  QImage image = Render();
  QRect bounds = view_->RowBounds(row);
  QCOMPARE(bounds.height(), 50);
  QCOMPARE(bounds.width(), view_->viewport()->width());
  std::vector<QRect> cells = view_->CellRects(row);
  QCOMPARE(cells.size(), std::size_t{5});

  // The fill, just above the separator at both ends and in the middle.
  for (int x : {bounds.left(), bounds.center().x(), bounds.right()})
    QCOMPARE(QColor(image.pixel(x, bounds.bottom() - 1)), fill);
  // The separator: the row's lowest pixel row, green from end to end.
  for (int x = bounds.left(); x <= bounds.right(); ++x)
    QCOMPARE(QColor(image.pixel(x, bounds.bottom())), QColor(0, 128, 0));

  // Every text in red or in the list's own colour: the number (past the
  // icon) and the four other columns.
  std::vector<QRect> textAreas = cells;
  // The icon covers pixels 7 to 22 of the first cell, and its own red or dark pixels would be
  // taken for text. Cutting 45 from both sides of 126 leaves the middle 36, where the number
  // stands.
  textAreas[0].adjust(45, 0, -45, 0);
  for (std::size_t c = 0; c < textAreas.size(); ++c) {
    Ink ink = InkIn(image, textAreas[c]);
    if (redText) {
      // Some ink of the right colour and none of the other: an empty cell fails as well as a
      // wrongly coloured one.
      QVERIFY2(ink.red > 0 && ink.dark == 0, qPrintable(QString("column %1").arg(c)));
    } else {
      QVERIFY2(ink.dark > 0 && ink.red == 0, qPrintable(QString("column %1").arg(c)));
    }
  }
}

void RowPaintingTest::iconPlace_data() {
  QTest::addColumn<int>("row");
  // The presence travels as an int and is cast back in iconPlace(), so the enum needs no
  // registration as a meta type.
  QTest::addColumn<int>("icon");
  QTest::newRow("answered") << 0 << int(scan::Presence::Answered);
  QTest::newRow("unreachable") << 1 << int(scan::Presence::Unreachable);
  QTest::newRow("ARP only") << 4 << int(scan::Presence::ArpOnly);
}

// The rows used here all have a white fill. The icon is blended onto the same white, so its
// half-transparent edges match exactly.
void RowPaintingTest::iconPlace() {
  QFETCH(int, row);
  QFETCH(int, icon);

  QImage image = Render();
  QRect cell = view_->CellRects(row)[0];
  // The icon on the row's white, 7 pixels in and 17 down (centred in 50).
  QImage expected(16, 16, QImage::Format_RGB32);
  expected.fill(Qt::white);
  // The painter is a temporary and ends with this statement, so the picture is finished before it
  // is compared.
  QPainter(&expected).drawImage(0, 0, app::HostIconImage(static_cast<scan::Presence>(icon)));
  QCOMPARE(image.copy(cell.left() + 7, cell.top() + 17, 16, 16), expected);
}

void RowPaintingTest::longTextStaysInItsCell() {
  QImage image = Render();
  std::vector<QRect> cells = view_->CellRects(3);
  // The long name ends before its cell does (with an ellipsis) and never
  // spills into the MAC column or onto a second line.
  QRect nameCell = cells[3];
  // First makes sure that there is text at all; without it the empty strips below would prove
  // nothing.
  QVERIFY(InkIn(image, nameCell).dark > 0);
  // The cell's last two pixel columns: right() lies inside the cell, so the strip starts one
  // before it.
  QRect lastPixels(nameCell.right() - 1, nameCell.top(), 2, nameCell.height() - 1);
  QCOMPARE(InkIn(image, lastPixels).dark, 0);
  // Row 0 shows the same MAC beside a short name: the two MAC cells are alike.
  QRect mac = cells[4].adjusted(0, 0, 0, -1);
  QRect macOfRow0 = view_->CellRects(0)[4].adjusted(0, 0, 0, -1);
  // Any part of the long name painted over the MAC would make this cell differ from the one in row
  // 0.
  QCOMPARE(image.copy(mac), image.copy(macOfRow0));
  // One line of text, centred in 50 pixels, leaves the top 15 empty; a second line would push the
  // first up into them.
  QRect upperThird(nameCell.left(), nameCell.top(), nameCell.width(), 15);
  QCOMPARE(InkIn(image, upperThird).dark, 0);
}

// What the division leaves over goes to the first column: 633 is 5 x 126 + 3, hence 129, and 4 is
// 5 x 0 + 4, so the first gets everything. The widths always add up to the total.
void RowPaintingTest::equalColumns_data() {
  QTest::addColumn<int>("total");
  QTest::addColumn<QList<int>>("widths");
  QTest::newRow("630") << 630 << QList<int>{126, 126, 126, 126, 126};
  QTest::newRow("633") << 633 << QList<int>{129, 126, 126, 126, 126};
  QTest::newRow("4") << 4 << QList<int>{4, 0, 0, 0, 0};
}

void RowPaintingTest::equalColumns() {
  QFETCH(int, total);
  QFETCH(QList<int>, widths);
  std::vector<int> got = app::EqualColumnWidths(total, 5);
  QCOMPARE(QList<int>(got.begin(), got.end()), widths);
}

void RowPaintingTest::columnsFollowTheWidth() {
  scan::ResultStore store;
  store.BeginScan();
  // The records are there from the start, while the view shows only as many rows as SetRowCount
  // says, so the loop below can go from 0 to 20.
  for (int i = 0; i < 20; ++i) AddHost(store, "192.0.2." + std::to_string(i), false);
  app::ResultListView view(store);
  view.resize(700, 200);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  for (int rows : {0, 20}) {  // 20 rows bring the vertical scroll bar
    view.Rows().SetRowCount(rows);
    for (int width : {700, 853}) {
      view.resize(width, 200);
      // Waits for the layout to settle after the resize. The target is the viewport and not the
      // view, as the scroll bar takes its width from the former.
      QTRY_COMPARE(view.header()->length(), view.viewport()->width());
      std::vector<int> expected = app::EqualColumnWidths(view.viewport()->width(), 5);
      for (int c = 0; c < 5; ++c)
        QCOMPARE(view.header()->sectionSize(c), expected[static_cast<std::size_t>(c)]);
    }
  }
  // Confirms that 20 rows of 50 pixels did bring the bar; otherwise the second round would have
  // tested the same as the first.
  QVERIFY(view.verticalScrollBar()->isVisible());
}

// Painting such a row ends in one message box, a request to restart and a hidden window, all
// recorded by the harness.
void RowPaintingTest::rowWithoutRecordRestarts() {
  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  window.ResultList()->Rows().SetRowCount(1);  // a row, and no scan ever made a record
  // The error arises while painting, so it needs a turn of the event loop to appear.
  QTRY_COMPARE(h.boxes.shown.size(), std::size_t{1});
  QCOMPARE(h.boxes.shown[0].text, QStringLiteral("Error:List index out of bounds (0)"));
  QCOMPARE(h.boxes.shown[0].title, ui::kApplicationTitle);
  QCOMPARE(h.boxes.shown[0].icon, ui::BoxIcon::None);
  QVERIFY(window.RestartRequested());
  QVERIFY(!window.isVisible());
  // Exactly one start was asked for, of the running program itself: /proc/self/exe is Linux's link
  // to it.
  QCOMPARE(h.started, std::vector<QString>{QStringLiteral("/proc/self/exe")});
  // Later paints report nothing more.
  QTest::qWait(0);
  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
}

// Four kinds of row in two palettes. Row 3 is left out, as it differs from row 0 only in its long
// name.
void RowPaintingTest::readableInLightAndDarkPalettes_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::addColumn<int>("row");
  for (const auto& [name, palette] :
       {std::pair{"light", LightPalette()}, {"dark", DarkPalette()}}) {
    QTest::addRow("%s, answered", name) << palette << 0;
    QTest::addRow("%s, unreachable", name) << palette << 1;
    QTest::addRow("%s, current", name) << palette << 2;
    QTest::addRow("%s, ARP only", name) << palette << 4;
  }
}

// Every row's text stands out from its fill by a luminance of 0.4 or more.
void RowPaintingTest::readableInLightAndDarkPalettes() {
  QFETCH(QPalette, palette);
  QFETCH(int, row);
  // A second view over the shared store, so setting the palette here leaves the shared view as the
  // other cases expect it.
  app::ResultListView view(store_);
  view.setPalette(palette);
  view.resize(630, 307);
  view.Rows().SetRowCount(5);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  // The current row belongs to the view and not to the store, so it is set again for this one.
  view.selectionModel()->setCurrentIndex(view.model()->index(2, 0), QItemSelectionModel::NoUpdate);
  const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

  const QRect bounds = view.RowBounds(row);
  // The fill is taken from the picture, so the case holds for both palettes without listing their
  // colours.
  const QColor fill = image.pixel(bounds.right(), bounds.bottom() - 1);
  std::vector<QRect> texts = view.CellRects(row);
  texts[0].adjust(45, 0, -45, 0);
  for (std::size_t c = 0; c < texts.size(); ++c) {
    // The cell's last line is cut off, or the separator's colour would count as text.
    const double contrast = LargestLuminanceDifference(image, texts[c].adjusted(0, 0, 0, -1), fill);
    QVERIFY2(contrast >= 0.4, qPrintable(QStringLiteral("column %1: %2").arg(c).arg(contrast)));
  }
  // The separator stays visible too.
  const QColor separator = image.pixel(bounds.center().x(), bounds.bottom());
  // A thin line needs less than text does: 0.1 against 0.4.
  QVERIFY(std::abs(ui::RelativeLuminance(separator) - ui::RelativeLuminance(fill)) >= 0.1);
}

void RowPaintingTest::countLabelsReadable_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::newRow("light") << LightPalette();
  QTest::newRow("dark") << DarkPalette();
}

// The count labels' red, and their blue under the pointer, on the window's
// background of either palette.
void RowPaintingTest::countLabelsReadable() {
  QFETCH(QPalette, palette);
  const QPalette before = QApplication::palette();
  QApplication::setPalette(palette);
  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  // Restored before the first check, as a failing one returns at once and would leave the palette
  // to the cases that follow.
  QApplication::setPalette(before);
  QLabel* label = window.ScannedCountLabel();
  label->setText(QStringLiteral(" 共2行,其中1个IP能Ping通"));
  // Fits the label to its new text, so that the point (3, 3) used below lies on it.
  label->adjustSize();
  // Reads the palette anew at each call, so the same function measures the label before and after
  // the pointer moves.
  auto contrast = [label] {
    return std::abs(ui::RelativeLuminance(label->palette().color(QPalette::WindowText)) -
                    ui::RelativeLuminance(label->palette().color(QPalette::Window)));
  };
  QVERIFY2(contrast() >= 0.4, qPrintable(QString::number(contrast())));
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), label->mapToGlobal(QPointF(3, 3)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // sendEvent handles the event before it returns, so the label's reaction can be checked without
  // waiting.
  QApplication::sendEvent(label, &move);
  // The hand cursor shows that the label took the move, so the next check measures the colour
  // under the pointer and not the first one again.
  QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
  QVERIFY2(contrast() >= 0.4, qPrintable(QString::number(contrast())));
}

QTEST_MAIN(RowPaintingTest)
#include "tst_RowPainting.moc"
