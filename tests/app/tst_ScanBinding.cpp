// The query command bound to the scan engine, with a fake prober that lets
// the test step through the addresses: what the window shows per address, the
// rows only at the end, a second query refused, closing in the middle.
#include <net/route.h>

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include "GradientProgressBar.h"
#include "MainWindowHarness.h"
#include "ResultListView.h"
#include "ScanTexts.h"

using namespace zarvent;
using namespace zarvent::testing;

class ScanBindingTest : public QObject {
  Q_OBJECT
 private slots:
  void perAddress();
  void pacedForTheNeighbourTables_data();
  void pacedForTheNeighbourTables();
  void secondQueryRefusedWhileScanning();
  void closingDuringAHungLookupEndsAtOnce();
  void countLabelClicks_data();
  void countLabelClicks();
  void countLabelHover();
  void presentWithoutAnsweringPing();
  void twoInterfacesOfOneHostAreNoConflict();
  void waitForAnotherScanInTheCaption();
};

namespace {

const QString kMain = QStringLiteral("Zarvent网络检测工具v2.0(注意：请按F1键打开程序帮助)");

QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// A lookup that does not come back until released, like a DNS server that
// never answers; shared, as the lookup thread may outlive the test's window.
struct HungLookup {
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  probe::LookupResult Wait(uint32_t ip) {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return released; });
    return FakeHostName(ip);
  }
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  }
};

}  // namespace

void ScanBindingTest::perAddress() {
  MainWindowHarness h;
  h.prober.gated = true;
  h.prober.answering = {"192.0.2.2"};
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "3");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);

  QVERIFY(window.ScanRunning());
  QTRY_COMPARE(h.prober.sweeps.load(), 1);
  // The window's echo settings: 56 data bytes, a wait of 1000 ms with one
  // resend, TTL 64, no flags.
  const probe::EchoSettings& echo = h.prober.settings;
  QCOMPARE((std::array{echo.size, echo.timeoutMs, echo.ttl, echo.flags, echo.retries}),
           (std::array{56, 1000, 64, 0, 1}));
  QVERIFY(window.ProgressHolder()->isVisible());
  QCOMPARE(window.ProgressBar()->Max(), 2);
  QCOMPARE(window.ProgressBar()->Position(), 0);
  QCOMPARE(window.windowTitle(), kMain);

  struct Step {
    const char* address;
    const char* label4;
    const char* label5;
  };
  const Step steps[] = {
      {"192.0.2.1", "  检测结果：1个IP不能Ping通", " 共1行,其中0个IP能Ping通"},
      {"192.0.2.2", "  检测结果：1个IP不能Ping通", " 共2行,其中1个IP能Ping通"},
      {"192.0.2.3", "  检测结果：2个IP不能Ping通", " 共3行,其中1个IP能Ping通"},
  };
  int position = 0;
  for (const Step& step : steps) {
    h.prober.Release();
    QTRY_COMPARE(window.Results().ScannedCount(), position + 1);
    ++position;
    if (position < 3) QCOMPARE(window.windowTitle(), kMain + "  正在Ping to " + step.address);
    QCOMPARE(window.UnreachableCountLabel()->text(), QString::fromUtf8(step.label4));
    QCOMPARE(window.ScannedCountLabel()->text(), QString::fromUtf8(step.label5));
    QVERIFY(window.ScannedCountLabel()->width() >= window.ScannedCountLabel()->sizeHint().width());
    // The list gets its rows only when the scan is over.
    if (position < 3) {
      QCOMPARE(window.ProgressBar()->Position(), std::min(position, 2));
      QCOMPARE(window.ResultList()->model()->rowCount(), 0);
    }
  }
  QTRY_VERIFY(!window.ScanRunning());
  QCOMPARE(window.windowTitle(), kMain + "  检测结束");
  QCOMPARE(window.ResultList()->model()->rowCount(), 3);
  QVERIFY(!window.ProgressHolder()->isVisible());
  QCOMPARE(window.ProgressHolder()->size(), QSize(0, 0));
  const auto& records = *window.Results().Records();
  QCOMPARE(records[1].name, std::string("host-2"));
  QCOMPARE(scan::MacText(records[1]), std::string("00-11-22-33-44-02"));
  const auto answered = window.Results().Entries(true);
  QCOMPARE(answered.size(), std::size_t{1});
  QCOMPARE(answered[0], &records[1]);
  QVERIFY(h.boxes.shown.empty());
}

// The window plans its scans as the command line does: the first requests
// are paced for the neighbour tables of the machine the scan starts on (a
// kernel with a small table would otherwise drop requests to live hosts).
void ScanBindingTest::pacedForTheNeighbourTables_data() {
  QTest::addColumn<bool>("routes");
  QTest::addColumn<int>("neighbourLimit");
  QTest::addColumn<int>("perWindow");
  QTest::newRow("on the link, a table of 1024: half of it") << true << 1024 << 512;
  QTest::newRow("on the link, a table of 64: 32 per window") << true << 64 << 32;
  QTest::newRow("no route: not paced") << false << 64 << 0;
}

void ScanBindingTest::pacedForTheNeighbourTables() {
  QFETCH(bool, routes);
  QFETCH(int, neighbourLimit);
  QFETCH(int, perWindow);
  MainWindowHarness h;
  const probe::EchoProber* askedFor = nullptr;
  h.machine = [&](const probe::EchoProber& prober) {
    askedFor = &prober;
    scan::ScanMachine machine;
    if (routes) {
      probe::Route link;
      link.interface = "eth0";
      link.destination = 0xc0000200;  // 192.0.2.0/24
      link.mask = 0xffffff00;
      link.flags = RTF_UP;
      machine.routes = {link};
    }
    machine.neighbourLimit = neighbourLimit;
    return machine;
  };
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "254");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  QTRY_VERIFY(!window.ScanRunning());
  QCOMPARE(askedFor, &h.prober);
  QCOMPARE(h.prober.sweeps.load(), 1);
  QCOMPARE(h.prober.settings.maxFirstRequestsPerWindow, perWindow);
  QCOMPARE(h.prober.settings.firstRequestWindowMs > 3000, perWindow > 0);
  // The rest as the window's echo settings say.
  const probe::EchoSettings& echo = h.prober.settings;
  QCOMPARE((std::array{echo.size, echo.timeoutMs, echo.ttl, echo.flags, echo.retries}),
           (std::array{56, 1000, 64, 0, 1}));
  QCOMPARE(window.ResultList()->model()->rowCount(), 254);
}

void ScanBindingTest::secondQueryRefusedWhileScanning() {
  MainWindowHarness h;
  h.prober.gated = true;
  h.prober.answering = {"192.0.2.1"};
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "4");
  window.RunQuery();
  h.prober.Release(2);
  QTRY_COMPARE(window.Results().ScannedCount(), 2);
  std::size_t answered = window.Results().Entries(true).size();
  std::size_t rows = window.Results().Shown().size();
  QString caption = window.windowTitle();

  // Another range, by the button and by Enter in the last field, even an invalid one.
  h.Fill("198.51.100", "7", "x");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  window.LastHostEdit()->setFocus();
  QTest::keyClick(window.LastHostEdit(), Qt::Key_Return);
  QVERIFY(h.boxes.shown.empty());
  QCOMPARE(window.Results().ScannedCount(), 2);
  QCOMPARE(window.Results().Entries(true).size(), answered);
  QCOMPARE(window.Results().Shown().size(), rows);
  QCOMPARE(window.windowTitle(), caption);
  QCOMPARE(h.prober.sweeps.load(), 1);

  h.prober.Release(2);
  QTRY_VERIFY(!window.ScanRunning());
  // One record per row, all from the first range.
  QCOMPARE(window.ResultList()->model()->rowCount(), 4);
  QCOMPARE(window.Results().Records()->size(), std::size_t{4});
  QCOMPARE(window.Results().Shown().size(), std::size_t{4});
  QCOMPARE(window.Results().Records()->back().address, std::string("192.0.2.4"));
}

void ScanBindingTest::closingDuringAHungLookupEndsAtOnce() {
  auto lookup = std::make_shared<HungLookup>();
  {
    MainWindowHarness h;
    h.prober.answering = {"192.0.2.1", "192.0.2.2"};
    h.hostName = [lookup](uint32_t ip) { return lookup->Wait(ip); };
    app::MainWindow& window = h.CreateShown();
    h.Fill("192.0.2", "1", "3");
    QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
    // The window goes on working while the name server keeps silent.
    QTRY_COMPARE(h.prober.sweeps.load(), 1);
    QTest::qWait(0);
    QVERIFY(window.ScanRunning());
    QCOMPARE(window.Results().ScannedCount(), 0);

    QVERIFY(window.close());
    QVERIFY(!window.ScanRunning());
    QVERIFY(h.started.empty());
  }
  lookup->Release();  // the resolver thread finishes on its own
}

void ScanBindingTest::countLabelClicks_data() {
  QTest::addColumn<bool>("scanFirst");
  QTest::addColumn<QString>("label");
  QTest::addColumn<bool>("asks");
  QTest::addColumn<bool>("answered");
  QTest::newRow("Label4 before a scan") << false << "Label4" << false << false;
  QTest::newRow("Label5 before a scan") << false << "Label5" << false << false;
  QTest::newRow("Label4 after a scan") << true << "Label4" << true << false;
  QTest::newRow("Label5 after a scan") << true << "Label5" << true << true;
}

void ScanBindingTest::countLabelClicks() {
  QFETCH(bool, scanFirst);
  QFETCH(QString, label);
  QFETCH(bool, asks);
  QFETCH(bool, answered);

  MainWindowHarness h;
  h.prober.answering = {"192.0.2.1"};
  app::MainWindow& window = h.CreateShown();
  if (scanFirst) {
    h.Fill("192.0.2", "1", "2");
    window.RunQuery();
    QTRY_VERIFY(!window.ScanRunning());
  }
  QSignalSpy spy(&window, &app::MainWindow::ClassifiedViewRequested);
  QLabel* target = label == "Label4" ? window.UnreachableCountLabel() : window.ScannedCountLabel();
  target->setText("  检测结果：1个IP不能Ping通");  // something to click on, also before a scan
  target->adjustSize();
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
  QCOMPARE(spy.count(), asks ? 1 : 0);
  if (asks) QCOMPARE(spy.at(0).at(0).toBool(), answered);
}

void ScanBindingTest::countLabelHover() {
  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  for (QLabel* label : {window.UnreachableCountLabel(), window.ScannedCountLabel()}) {
    QVERIFY(label->font().bold() && label->font().underline());
    QCOMPARE(TextColour(label), QColor(255, 0, 0));

    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), label->mapToGlobal(QPointF(3, 3)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &move);
    QCOMPARE(TextColour(label), QColor(0, 0, 255));
    QVERIFY(label->font().bold() && label->font().underline());
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QCOMPARE(TextColour(label), QColor(255, 0, 0));
    QVERIFY(label->font().bold() && label->font().underline());
    QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
  }
}

// A host that answers ARP only, and one that two devices answer for: in the
// list with name, MAC, the third icon and their tooltips; the counts and the
// classes stay those of ping.
void ScanBindingTest::presentWithoutAnsweringPing() {
  MainWindowHarness h;
  h.prober.answering = {"192.0.2.1"};
  h.prober.seesArp = true;
  h.prober.arp = {{"192.0.2.2", {{0x00, 0x11, 0x22, 0x33, 0x44, 0x02}}},
                  {"192.0.2.3", {{0x00, 0x11, 0x22, 0x33, 0x44, 0x03}, {0x02, 0, 0, 0, 0, 0x33}}}};
  h.macAddress = [](uint32_t ip) {
    return (ntohl(ip) & 0xFF) == 1 ? FakeMac(ip) : probe::MacLookup::NoAnswer();
  };
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "4");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  QTRY_VERIFY(!window.ScanRunning());

  QCOMPARE(window.UnreachableCountLabel()->text(), QStringLiteral("  检测结果：3个IP不能Ping通"));
  QCOMPARE(window.ScannedCountLabel()->text(), QStringLiteral(" 共4行,其中1个IP能Ping通"));
  app::ResultListView& list = *window.ResultList();
  const QAbstractItemModel& rows = *list.model();
  auto cell = [&](int row, int column) { return rows.index(row, column).data().toString(); };
  auto presence = [&](int row) {
    return static_cast<scan::Presence>(rows.index(row, 0).data(app::kPresenceRole).toInt());
  };
  auto tip = [&](int row, int column) {
    return list.ToolTipAt(list.CellRects(row)[static_cast<std::size_t>(column)].center());
  };
  QCOMPARE(presence(0), scan::Presence::Answered);
  QCOMPARE(presence(1), scan::Presence::ArpOnly);
  QCOMPARE(presence(2), scan::Presence::ArpOnly);
  QCOMPARE(presence(3), scan::Presence::Unreachable);
  QCOMPARE((QStringList{cell(1, 2), cell(1, 3), cell(1, 4)}),
           (QStringList{"网络断开", "host-2", "00-11-22-33-44-02"}));
  const QString arpOnly = QStringLiteral("未响应Ping，但有ARP应答：该地址已被设备使用");
  QCOMPARE(tip(1, 2), arpOnly);
  QCOMPARE(tip(1, 3), QStringLiteral("名称来源：DNS/hosts"));
  const QString conflict = QStringLiteral(
      "IP地址冲突\n00-11-22-33-44-03\n02-00-00-00-00-33  本地管理地址（随机或私有MAC）");
  QCOMPARE(cell(2, 4), QStringLiteral("00-11-22-33-44-03"));  // the first ARP reply
  QCOMPARE(tip(2, 1), arpOnly + "\n" + conflict);
  QCOMPARE(tip(2, scan::kMacCell), conflict);
  QCOMPARE(tip(3, 2), QString());
  QCOMPARE(window.Results().Entries(false).size(), std::size_t{3});
}

// Two MACs answering for one address alone are a conflict; two that answer
// for two addresses are one host's interfaces, also for the first of them,
// whose row the window showed only once the scan was over.
void ScanBindingTest::twoInterfacesOfOneHostAreNoConflict() {
  MainWindowHarness h;
  h.prober.seesArp = true;
  const probe::MacAddress firstCard{0x00, 0x11, 0x22, 0x33, 0x44, 0x0A};
  const probe::MacAddress secondCard{0x00, 0x11, 0x22, 0x33, 0x44, 0x0B};
  h.prober.arp = {{"192.0.2.1", {firstCard, secondCard}},
                  {"192.0.2.2", {{0x00, 0x11, 0x22, 0x33, 0x44, 0x0C}, {0x02, 0, 0, 0, 0, 0x0D}}},
                  {"192.0.2.3", {secondCard, firstCard}}};
  h.macAddress = [](uint32_t) { return probe::MacLookup::NoAnswer(); };
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "3");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  QTRY_VERIFY(!window.ScanRunning());

  app::ResultListView& list = *window.ResultList();
  auto tip = [&](int row, int column) {
    return list.ToolTipAt(list.CellRects(row)[static_cast<std::size_t>(column)].center());
  };
  const QString arpOnly = QStringLiteral("未响应Ping，但有ARP应答：该地址已被设备使用");
  const QString oneDevice =
      QStringLiteral("该地址由同一设备的多个网卡应答：\n00-11-22-33-44-0A\n00-11-22-33-44-0B");
  const QString conflict = QStringLiteral(
      "IP地址冲突\n00-11-22-33-44-0C\n02-00-00-00-00-0D  本地管理地址（随机或私有MAC）");
  QCOMPARE(tip(0, scan::kMacCell), oneDevice);
  QCOMPARE(tip(0, 1), arpOnly + "\n" + oneDevice);
  QCOMPARE(tip(1, scan::kMacCell), conflict);
  QCOMPARE(tip(1, 2), arpOnly + "\n" + conflict);
  QCOMPARE(
      tip(2, scan::kMacCell),
      QStringLiteral("该地址由同一设备的多个网卡应答：\n00-11-22-33-44-0B\n00-11-22-33-44-0A"));
}

// A sweep that waits for the same user's other sweep says so from whichever
// of its threads heard it; the caption shows it until the addresses come.
void ScanBindingTest::waitForAnotherScanInTheCaption() {
  MainWindowHarness h;
  h.prober.gated = true;
  h.prober.waits = true;
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "2");
  window.RunQuery();
  QTRY_COMPARE(window.windowTitle(), kMain + QStringLiteral("  另一次检测正在进行，正在等待…"));
  h.prober.Release();
  QTRY_COMPARE(window.windowTitle(), kMain + "  正在Ping to 192.0.2.1");
  h.prober.Release();
  QTRY_VERIFY(!window.ScanRunning());
  QCOMPARE(window.windowTitle(), kMain + "  检测结束");
}

QTEST_MAIN(ScanBindingTest)
#include "tst_ScanBinding.moc"
