// Each kind of failure in the same words in the window and on the command
// line: the inventory's, the wake request's, and a system error that keeps
// the program from pinging.
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "DeviceTexts.h"
#include "EchoComponent.h"
#include "InventoryFailureTexts.h"
#include "InventoryTexts.h"
#include "MainWindowHarness.h"
#include "RowMenu.h"
#include "ScanFailureTexts.h"
#include "StartUp.h"
#include "SystemErrorTexts.h"

using namespace zarvent;
using namespace zarvent::testing;

// Runs a table of failures for each of four cases and compares the window's text with text built
// from the shared wording functions. Each _data slot fills the rows for the slot of the same name,
// which Qt Test then runs once per row. The inventory and wake cases call the wording functions
// directly. The start and scan cases drive the application through MainWindowHarness, which
// supplies the faked prober and lookups and records the boxes shown, so they cover the path from
// the error to the box as well as the words.
class FailureWordingTest : public QObject {
  Q_OBJECT
 private slots:
  void inventoryFailure_data();
  void inventoryFailure();
  void wakeFailure_data();
  void wakeFailure();
  void systemErrorAtStart_data();
  void systemErrorAtStart();
  void scanFailure_data();
  void scanFailure();
};

// Kinds travel as int and are cast back in the test, so the enum needs no Qt metatype declaration.
// An err of 0 marks a row with no system error behind it.
void FailureWordingTest::inventoryFailure_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("err");
  using Kind = inventory::InventoryError::Kind;
  QTest::newRow("unreadable") << int(Kind::Unreadable) << ENOTDIR;
  QTest::newRow("read-only") << int(Kind::Unwritable) << EROFS;
  QTest::newRow("full") << int(Kind::Full) << ENOSPC;
  QTest::newRow("corrupt") << int(Kind::Corrupt) << EACCES;
  QTest::newRow("locked") << int(Kind::Locked) << 0;
  QTest::newRow("too new") << int(Kind::TooNew) << 0;
  QTest::newRow("link") << int(Kind::Link) << 0;
}

void FailureWordingTest::inventoryFailure() {
  QFETCH(int, kind);
  QFETCH(int, err);
  const inventory::InventoryError error(static_cast<inventory::InventoryError::Kind>(kind),
                                        "/state/zarvent/devices.db", err);
  // The window's box: the command line's message, then that the results stand.
  const std::string cli = cli::InventoryErrorText(error);
  // Comparing the two sides alone would pass if both lost the same detail, so the checks below
  // also pin the path and the errno line in the command line's text.
  QCOMPARE(views::InventoryErrorText(error),
           QString::fromStdString(cli + "\n" + texts::ResultsNotRecordedText()));
  QVERIFY2(cli.find("/state/zarvent/devices.db") != std::string::npos, cli.c_str());
  // The system's reason has to be the last line: the "full" row must end with a newline and the
  // text for ENOSPC. Rows with err 0 skip this.
  if (err != 0) QVERIFY2(cli.ends_with("\n" + texts::ErrnoText(err)), cli.c_str());
  // The window's function gets only the moved-aside path, while the expected text is built from
  // both paths, so the original name must still appear correctly.
  QCOMPARE(views::InventoryMovedAsideText("/s/devices.db.bad-1"),
           QString::fromStdString(cli::MovedAsideText("/s/devices.db", "/s/devices.db.bad-1")));
  QCOMPARE(views::InventoryDamagedText("/s/devices.db.bad-1", 7),
           QString::fromStdString(texts::InventoryDamagedText("/s/devices.db.bad-1", 7)));
}

void FailureWordingTest::wakeFailure_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("err");
  using Kind = wake::WakeError::Kind;
  QTest::newRow("not a host's MAC") << int(Kind::BadMac) << 0;
  QTest::newRow("bad address") << int(Kind::BadAddress) << 0;
  QTest::newRow("no network") << int(Kind::NoNetwork) << 0;
  QTest::newRow("send failed") << int(Kind::SendFailed) << ENETUNREACH;
  QTest::newRow("no broadcast to use") << int(Kind::NoBroadcast) << 0;
}

void FailureWordingTest::wakeFailure() {
  QFETCH(int, kind);
  QFETCH(int, err);
  const auto which = static_cast<wake::WakeError::Kind>(kind);
  // NoBroadcast is built with the constructor that takes a refusal, a network and an interface, so
  // its message has those details to show. The row's err is not used for it.
  const wake::WakeError error =
      which == wake::WakeError::Kind::NoBroadcast
          ? wake::WakeError("192.0.2.7", wake::BroadcastRefusal::TooWide, "128.0.0.0/1", "tun0")
          : wake::WakeError(which, "192.0.2.7", err);
  const std::string cli = cli::WakeErrorText(error);
  QCOMPARE(app::WakeErrorText(error), QString::fromStdString(cli));
  // Holds the opening words fixed, which the equality above cannot do when both sides change
  // together.
  QVERIFY2(cli.starts_with("无法"), cli.c_str());
}

void FailureWordingTest::systemErrorAtStart_data() {
  QTest::addColumn<int>("err");
  // strerrorname_np gives the symbolic name, so a failing row is reported as "EMFILE" and not as a
  // number.
  for (int err : {EMFILE, ENFILE, ENOMEM, EAGAIN}) QTest::addRow("%s", strerrorname_np(err)) << err;
}

// The command line prints texts::SystemErrorText of the same fact after
// "无法开始检测: " (tests/cli); the window's box has it as its second line.
void FailureWordingTest::systemErrorAtStart() {
  QFETCH(int, err);
  const probe::SystemError reason{probe::step::kIcmpDatagramSocket, err};
  MainWindowHarness h;
  // Throws in place of returning a window, so RunApplication has to turn the exception into one
  // box and exit code 1.
  auto createMain = [&]() -> std::unique_ptr<app::MainWindow> {
    throw app::EchoUnavailable(reason);
  };
  QCOMPARE(app::RunApplication(*qApp, h.boxes, createMain, nullptr), 1);
  // QCOMPARE leaves the function on a mismatch, so front() below is never called on an empty list.
  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
  const QString want = QStringLiteral("Unable to get ping handle\n") +
                       QString::fromStdString(texts::SystemErrorText(reason));
  QCOMPARE(h.boxes.shown.front().text, want);
  // The program's words, not the C library's.
  QVERIFY(!want.contains(QString::fromLocal8Bit(std::strerror(err))));
}

// Echo rows carry ScanFact::None because the sweep itself fails; Lookup rows name the fact being
// looked up, which also selects the hook that fails.
void FailureWordingTest::scanFailure_data() {
  QTest::addColumn<int>("stage");
  QTest::addColumn<int>("fact");
  QTest::addColumn<QString>("step");
  QTest::addColumn<int>("err");
  using scan::ScanFact;
  using scan::ScanStage;
  QTest::newRow("name lookup, descriptors")
      << int(ScanStage::Lookup) << int(ScanFact::ComputerName) << "getnameinfo" << EMFILE;
  QTest::newRow("name lookup, memory")
      << int(ScanStage::Lookup) << int(ScanFact::ComputerName) << "getnameinfo" << ENOMEM;
  QTest::newRow("MAC lookup, buffers")
      << int(ScanStage::Lookup) << int(ScanFact::MacAddress) << "socket" << ENOBUFS;
  QTest::newRow("sweep, memory") << int(ScanStage::Echo) << int(ScanFact::None) << "ppoll"
                                 << ENOMEM;
  QTest::newRow("sweep, processes")
      << int(ScanStage::Echo) << int(ScanFact::None) << QString(probe::step::kThread) << EAGAIN;
}

// A local failure that ends a scan: the window's "Error:" box holds
// texts::ScanErrorText of the failure, which the command line prints alone
// (tests/cli); never the C library's words.
void FailureWordingTest::scanFailure() {
  QFETCH(int, stage);
  QFETCH(int, fact);
  QFETCH(QString, step);
  QFETCH(int, err);
  // The address starts empty and is filled in only for lookup failures, because the expected text
  // is made from this same object.
  scan::ScanFailure failure{static_cast<scan::ScanStage>(stage),
                            probe::SystemError{step.toStdString(), err},
                            static_cast<scan::ScanFact>(fact),
                            {}};
  MainWindowHarness h;
  // The one answering host lies inside the scanned range 1 to 3, and is the address a lookup
  // failure is expected to name.
  h.prober.answering = {"192.0.2.2"};
  // A separate copy lets the lambdas capture just the error by value, so they do not depend on the
  // local failure object.
  const probe::SystemError error = failure.error;
  if (failure.stage == scan::ScanStage::Echo) {
    h.prober.failure = failure.error;
  } else {
    failure.address = "192.0.2.2";
    if (failure.fact == scan::ScanFact::ComputerName)
      h.hostName = [error](uint32_t) { return probe::LookupResult::Failed(error); };
    else
      h.macAddress = [error](uint32_t) { return probe::MacLookup::Failed(error); };
  }
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "3");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  // The click can return before the scan has ended, so this keeps the event loop running until the
  // box appears or the wait times out.
  QTRY_COMPARE(h.boxes.shown.size(), std::size_t{1});
  const QString want =
      QStringLiteral("Error:") + QString::fromStdString(texts::ScanErrorText(failure));
  QCOMPARE(h.boxes.shown.front().text, want);
  QVERIFY(!want.contains(QString::fromLocal8Bit(std::strerror(err))));
}

// The widgets and qApp used above need a full application object, which the guiless main would not
// create.
QTEST_MAIN(FailureWordingTest)
#include "tst_FailureWording.moc"
