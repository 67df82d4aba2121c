// The marks on the result rows, checked on the rendered pixels in a light and
// a dark palette: each fact of the inventory and the scan has its own mark
// where the row painter puts it (new, moved, conflict, silent to ping), and a
// conflict's MAC cell shows every MAC; the tooltips say what the inventory knew.
#include <QTest>

#include "HostIcons.h"
#include "ResultListModel.h"
#include "ResultListView.h"
#include "ResultRowDelegate.h"
#include "ScanTexts.h"
#include "TestPalettes.h"
#include "TestRecords.h"

using namespace zarvent;
using namespace zarvent::testing;

namespace {

// Each case builds its own store, calls BeginScan, adds records, and puts a list view or a bare
// row model over it. The rows must be counted with SetRowCount, then the inventory's side arrives
// as histories or gone devices. The pixel case shows the view, grabs its viewport once and counts
// colours inside the rectangles where the marks belong. The tooltip and name cases ask the model
// directly and need no window. The colour tests below exclude one another, so one pixel counts for
// at most one mark.
bool IsNewBlue(QRgb p) { return qBlue(p) > 180 && qRed(p) < 80 && qGreen(p) < 160; }
bool IsMovedViolet(QRgb p) {
  return qRed(p) >= 100 && qRed(p) <= 170 && qGreen(p) < 90 && qBlue(p) > 150;
}
bool IsConflictRed(QRgb p) { return qRed(p) > 170 && qGreen(p) < 70 && qBlue(p) < 70; }
bool IsAmber(QRgb p) {
  return qRed(p) > 200 && qGreen(p) >= 130 && qGreen(p) <= 210 && qBlue(p) < 90;
}

// QRect's bottom() and right() are the last pixels inside, hence <=: a 16 x 16 area visits 256
// positions. Positions outside the image are skipped, so a mark's square may reach over the edge.
int Count(const QImage& image, const QRect& area, bool (*is)(QRgb)) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.valid(x, y) && is(image.pixel(x, y))) ++n;
  return n;
}

// Pixels within a small distance of colour: antialiased text in that colour.
int CountNear(const QImage& image, const QRect& area, const QColor& colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      // Unlike Count, this reads without a bounds test: the area must lie inside the image.
      const QRgb p = image.pixel(x, y);
      // The distance is the sum over the three channels and must stay under 90: 29 off in each
      // channel gives 87 and counts, 30 off in each gives 90 and does not.
      if (std::abs(qRed(p) - colour.red()) + std::abs(qGreen(p) - colour.green()) +
              std::abs(qBlue(p) - colour.blue()) <
          90)
        ++n;
    }
  return n;
}

// The result of ParseMac is dereferenced unchecked, so the MAC given here must be one that parses.
// The label stays unset; userNames() fills it in afterwards.
inventory::Device KnownAt(const char* mac, const char* address, const char* name,
                          const char* vendor) {
  inventory::Device device;
  device.mac = *probe::ParseMac(mac);
  device.address = address;
  device.name = name;
  // An empty name has no source, so a device without a name is passed as "" and not as null, which
  // *name could not read.
  device.nameSource = *name ? scan::NameSource::Resolver : scan::NameSource::None;
  device.vendor = vendor;
  // The same second as previousSeen in the cases. The expected tooltips format it with QDateTime
  // and do not spell out a date, so they hold in whatever time zone the test runs.
  device.lastSeen = 1700000000;
  return device;
}

// The flags combine freely, and all false is a plain answered host. oneDevice matters only
// together with conflict, which it cancels.
struct Facts {
  bool isNew = false;
  bool moved = false;
  bool conflict = false;   // a second device at the address
  bool oneDevice = false;  // the two MACs are one host's
  bool silent = false;     // present by ARP only
};

}  // namespace

// Lets a test table hold Facts in a column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Facts)

class RowMarksTest : public QObject {
  Q_OBJECT
 private slots:
  void marks_data();
  void marks();
  void marksToldApartByShape();
  void toolTips_data();
  void toolTips();
  void userNames_data();
  void userNames();
  void goneDeviceNamedOverItsAddress();
};

// Crosses two palettes with ten sets of facts, 20 rows in all. The combined sets check that one
// mark neither hides another nor adds to its count.
void RowMarksTest::marks_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::addColumn<Facts>("facts");
  const std::pair<const char*, Facts> cases[] = {
      {"nothing", {}},
      {"new", {.isNew = true}},
      {"moved", {.moved = true}},
      {"conflict", {.conflict = true}},
      {"silent to ping", {.silent = true}},
      {"conflict with a new device", {.isNew = true, .conflict = true}},
      {"moved into a conflict", {.moved = true, .conflict = true}},
      {"silent, new", {.isNew = true, .silent = true}},
      {"silent, moved, in conflict with a new one",
       {.isNew = true, .moved = true, .conflict = true, .silent = true}},
      {"one host's two interfaces: no conflict", {.conflict = true, .oneDevice = true}},
  };
  for (const auto& [palette, paletteName] :
       {std::pair{LightPalette(), "light"}, std::pair{DarkPalette(), "dark"}})
    for (const auto& [name, facts] : cases)
      QTest::addRow("%s, %s", paletteName, name) << palette << facts;
}

// Turns the facts into one record and one history, paints that row, and compares each mark's pixel
// count with its fact in both directions: enough pixels when the fact holds, none at all when it
// does not.
void RowMarksTest::marks() {
  QFETCH(QPalette, palette);
  QFETCH(Facts, facts);
  scan::ResultStore store;
  store.BeginScan();
  scan::ResultRecord record = HostRecord("192.0.2.14", true, "", "00-11-22-33-44-14", "Brother");
  // The record starts as an answered host, and these changes come before Add, which takes the
  // finished record.
  if (facts.silent) record.presence = scan::Presence::ArpOnly;
  // A second MAC is what makes a conflict; no separate flag is set for it.
  if (facts.conflict) record.macs.push_back({*probe::ParseMac("00-11-22-33-44-99"), ""});
  record.oneDevice = facts.oneDevice;
  store.Add(record);
  inventory::DeviceHistory history;
  history.isNew = facts.isNew;
  // A move is told by the previous address alone, here one that differs from the record's
  // 192.0.2.14.
  if (facts.moved) {
    history.previousAddress = "192.0.2.9";
    history.previousSeen = 1700000000;
  }
  app::ResultListView view(store);
  view.setPalette(palette);
  view.resize(630, 200);
  view.Rows().SetRowCount(1);
  // One history for the one row.
  view.Rows().SetHistories({history});
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  // One fixed format without alpha, so the colour tests read plain RGB values.
  const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

  // To look at the marks: a folder for one picture per case.
  if (const QString shots = qEnvironmentVariable("ZARVENT_MARKS_SHOTS"); !shots.isEmpty())
    image.save(shots + QLatin1Char('/') + QString::fromUtf8(QTest::currentDataTag()) +
               QStringLiteral(".png"));
  const std::vector<QRect> cells = view.CellRects(0);
  // Has to agree with where the painter puts the icon, since the badge places are derived from
  // this point: 7 pixels in and centred in height, so a 16 pixel icon in a 50 pixel row starts 17
  // down.
  const QPoint icon(cells[0].left() + 7,
                    cells[0].top() + (cells[0].height() - app::kHostIconSize) / 2);
  const int newBlue = Count(image,
                            QRect(app::NewDeviceBadgePlace(icon),
                                  QSize(app::kNewDeviceBadgeSize, app::kNewDeviceBadgeSize)),
                            IsNewBlue);
  const int movedViolet = Count(
      image, QRect(app::MovedBadgePlace(icon), QSize(app::kMovedBadgeSize, app::kMovedBadgeSize)),
      IsMovedViolet);
  const int conflictRed = Count(
      image,
      QRect(app::ConflictMarkPlace(icon), QSize(app::kConflictMarkSize, app::kConflictMarkSize)),
      IsConflictRed);
  const int amber =
      Count(image, QRect(icon, QSize(app::kHostIconSize, app::kHostIconSize)), IsAmber);
  // Two MACs of one host are no conflict: neither the mark nor the red MAC lines may appear then.
  const bool conflict = facts.conflict && !facts.oneDevice;
  // A mark counts as present from a third of its square on, as its shape and what is drawn in it
  // leave part of the square in other colours. A square of 9 needs 81 / 3 = 27 pixels.
  const auto present = [](int pixels, int square) { return pixels >= square * square / 3; };
  // Without the fact even one blue pixel fails, so a stray or half-hidden badge cannot pass as
  // absent.
  QVERIFY2(
      present(newBlue, app::kNewDeviceBadgeSize) == facts.isNew && (facts.isNew || newBlue == 0),
      qPrintable(QString::number(newBlue)));
  QVERIFY2(present(movedViolet, app::kMovedBadgeSize) == facts.moved &&
               (facts.moved || movedViolet == 0),
           qPrintable(QString::number(movedViolet)));
  QVERIFY2(
      present(conflictRed, app::kConflictMarkSize) == conflict && (conflict || conflictRed == 0),
      qPrintable(QString::number(conflictRed)));
  // Amber is counted over the whole icon against a fixed 20: 1 to 19 pixels fail whether the host
  // is silent or not.
  QVERIFY2((amber >= 20) == facts.silent && (facts.silent || amber == 0),
           qPrintable(QString::number(amber)));

  // A conflict's MAC cell: both MACs, one above the other, in the alert red.
  const QRect mac = cells[scan::kMacCell].adjusted(0, 0, 0, -1);
  // Against the row's own fill (the current row's may be the highlight).
  const QRect bounds = view.RowBounds(0);
  // The sample is taken at the row's right end, one pixel above the separator line, so the
  // expected red suits the fill really painted in either palette.
  const QColor alert =
      ui::ShadeFor(QColor(image.pixel(bounds.right(), bounds.bottom() - 1)), ui::kAlertRed);
  // The cell without its separator is cut into halves: 49 pixel lines give 24 and 24, and the last
  // line is not counted.
  const int top =
      CountNear(image, QRect(mac.left(), mac.top(), mac.width(), mac.height() / 2), alert);
  const int bottom = CountNear(
      image, QRect(mac.left(), mac.top() + mac.height() / 2, mac.width(), mac.height() / 2), alert);
  if (conflict) {
    // Each half needs its own 20 pixels, so one MAC line in a single half is not enough.
    QVERIFY2(top >= 20 && bottom >= 20, qPrintable(QStringLiteral("%1 %2").arg(top).arg(bottom)));
  } else {
    // Neither count can be negative, so a sum of 0 means no alert red in either half.
    QCOMPARE(top + bottom, 0);
  }
  // The record's own MAC comes first, the added one second. Without a conflict the list is empty,
  // even when the record holds two MACs of one host.
  const QStringList macLines =
      conflict ? QStringList{"00-11-22-33-44-14", "00-11-22-33-44-99"} : QStringList{};
  QCOMPARE(view.Rows().index(0, scan::kMacCell).data(app::kMacLinesRole).toStringList(), macLines);
}

// Each mark differs from the others and from the icons in its colour and its
// shape: its outline covers a different share of its square.
void RowMarksTest::marksToldApartByShape() {
  const auto share = [](const QImage& image) {
    int opaque = 0;
    // An edge pixel counts when it is more than half opaque. The result is a share of the picture,
    // so marks of different sizes can be compared.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return double(opaque) / (image.width() * image.height());
  };
  const double disc = share(app::NewDeviceBadgeImage());
  const double square = share(app::MovedBadgeImage());
  const double octagon = share(app::ConflictMarkImage());
  // The margins asked for below are smaller than the ideal gaps, to leave room for rounding at
  // small sizes: octagon less disc is about 0.83 - 0.785 = 0.045, and 0.03 is required.
  const double triangle = share(app::HostIconImage(scan::Presence::ArpOnly));
  // A disc covers pi/4 of its square, a rounded square nearly all, an octagon
  // about 0.83, a triangle about half.
  QVERIFY2(
      square > octagon + 0.05 && octagon > disc + 0.03 && disc > triangle + 0.1,
      qPrintable(QStringLiteral("%1 %2 %3 %4").arg(square).arg(octagon).arg(disc).arg(triangle)));
  // No icon carries a badge's colour, so a badge reads over every icon.
  for (scan::Presence presence :
       {scan::Presence::Answered, scan::Presence::Unreachable, scan::Presence::ArpOnly}) {
    const QImage& icon = app::HostIconImage(presence);
    QCOMPARE(Count(icon, icon.rect(), IsMovedViolet), 0);
    QCOMPARE(Count(icon, icon.rect(), IsNewBlue), 0);
  }
  // marks() counts amber over the whole icon, so amber in the conflict mark could make an
  // answering host look silent.
  QCOMPARE(Count(app::ConflictMarkImage(), app::ConflictMarkImage().rect(), IsAmber), 0);
}

// The cases fix which fact wins over which cell: the move over the row's other cells, the name's
// origin over the name, the vendor over the MAC.
void RowMarksTest::toolTips_data() {
  QTest::addColumn<QString>("name");  // what the network answered for the row
  QTest::addColumn<bool>("moved");
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("tip");
  const QString move =
      QStringLiteral("设备已换地址：此前在 192.0.2.9，最后一次在那里见到：") +
      QDateTime::fromSecsSinceEpoch(1700000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  const QString known =
      QStringLiteral("设备清单中的名称：nas.office.lan（名称来源：DNS/hosts）\n厂商：Synology");
  // An empty name stands for a host the network gave no name.
  QTest::newRow("moved, unnamed: the move and what the inventory knew")
      << QString() << true << 1 << move + "\n" + known;
  QTest::newRow("moved, named: the same")
      << QStringLiteral("nas2") << true << 2 << move + "\n" + known;
  QTest::newRow("moved, unnamed: the known name over the name cell")
      << QString() << true << scan::kNameCell
      << QStringLiteral("设备清单中的名称：nas.office.lan（名称来源：DNS/hosts）");
  // The inventory's nas.office.lan is left out here: a name from the network takes its place.
  QTest::newRow("named by the network: its source only over the name")
      << QStringLiteral("nas2") << true << scan::kNameCell << QStringLiteral("名称来源：DNS/hosts");
  QTest::newRow("known, not moved: nothing over the address")
      << QString() << false << 1 << QString();
  QTest::newRow("known, not moved, unnamed: the known name")
      << QString() << false << scan::kNameCell
      << QStringLiteral("设备清单中的名称：nas.office.lan（名称来源：DNS/hosts）");
  // Even on a moved row the MAC cell does not speak of the move.
  QTest::newRow("the MAC's tooltip stays its vendor")
      << QString() << true << scan::kMacCell << QStringLiteral("Synology");
}

// One row, with the same MAC in the record and in the inventory; only the name and the old address
// vary.
void RowMarksTest::toolTips() {
  QFETCH(QString, name);
  QFETCH(bool, moved);
  QFETCH(int, column);
  QFETCH(QString, tip);
  scan::ResultStore store;
  store.BeginScan();
  store.Add(HostRecord("192.0.2.14", true, name.toStdString(), "00-11-32-00-00-14", "Synology"));
  inventory::DeviceHistory history;
  history.known = KnownAt("00-11-32-00-00-14", moved ? "192.0.2.9" : "192.0.2.14", "nas.office.lan",
                          "Synology");
  if (moved) {
    history.previousAddress = "192.0.2.9";
    history.previousSeen = 1700000000;
  }
  app::ResultListModel rows(store);
  rows.SetRowCount(1);
  rows.SetHistories({history});
  QCOMPARE(rows.CellToolTip(0, column), tip);
}

// The user's name fills the cell only when the network gave none; otherwise it moves to the first
// line of the tooltip.
void RowMarksTest::userNames_data() {
  QTest::addColumn<QString>("name");  // what the network answered for the row
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("cell");
  QTest::addColumn<QString>("tip");
  // The inventory also knows nas.office.lan here, so this shows the user's name coming before it.
  QTest::newRow("unnamed by the network: the cell shows the user's name, marked as such")
      << QString() << scan::kNameCell << QStringLiteral("财务打印机")
      << QStringLiteral("名称来源：我的命名");
  QTest::newRow("named by the network: the cell keeps it, the user's name over it")
      << QStringLiteral("nas2") << scan::kNameCell << QStringLiteral("nas2")
      << QStringLiteral("我的命名：财务打印机\n名称来源：DNS/hosts");
  QTest::newRow("the row's tooltip names it first")
      << QStringLiteral("nas2") << 1 << QStringLiteral("192.0.2.14")
      << QStringLiteral("我的命名：财务打印机");
}

void RowMarksTest::userNames() {
  QFETCH(QString, name);
  QFETCH(int, column);
  QFETCH(QString, cell);
  QFETCH(QString, tip);
  scan::ResultStore store;
  store.BeginScan();
  store.Add(HostRecord("192.0.2.14", true, name.toStdString(), "00-11-32-00-00-14", "Synology"));
  inventory::DeviceHistory history;
  history.known = KnownAt("00-11-32-00-00-14", "192.0.2.14", "nas.office.lan", "Synology");
  // known must have been assigned before its label can be set through it.
  history.known->label = "财务打印机";
  app::ResultListModel rows(store);
  rows.SetRowCount(1);
  rows.SetHistories({history});
  // The cell's text and its tooltip are checked together, as the name shown in one decides what
  // the other adds.
  QCOMPARE(rows.index(0, column).data(Qt::DisplayRole).toString(), cell);
  QCOMPARE(rows.CellToolTip(0, column), tip);
}

// An address that answered nothing, where the inventory last saw a device:
// its row names that device; an address answered by another MAC does not.
void RowMarksTest::goneDeviceNamedOverItsAddress() {
  scan::ResultStore store;
  store.BeginScan();
  // No answer, name or MAC: the only kind of row here that may speak of a gone device.
  store.Add(HostRecord("192.0.2.3", false));
  store.Add(HostRecord("192.0.2.4", true, "other", "00-11-22-33-44-04"));
  app::ResultListModel rows(store);
  rows.SetRowCount(2);
  rows.SetGoneDevices({KnownAt("00-11-22-33-44-03", "192.0.2.3", "printer", "Brother"),
                       KnownAt("00-11-22-33-44-05", "192.0.2.4", "", "")});
  const QString when =
      QDateTime::fromSecsSinceEpoch(1700000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  QCOMPARE(rows.CellToolTip(0, 1),
           QStringLiteral("已离线：此前在此地址的设备 00-11-22-33-44-03，最后见到：") + when +
               QStringLiteral("\n设备清单中的名称：printer（名称来源：DNS/hosts）\n厂商：Brother"));
  QCOMPARE(rows.CellToolTip(1, 1), QString());
  // An empty list must clear what the earlier call set, not leave it standing.
  rows.SetGoneDevices({});
  QCOMPARE(rows.CellToolTip(0, 1), QString());
}

QTEST_MAIN(RowMarksTest)
#include "tst_RowMarks.moc"
