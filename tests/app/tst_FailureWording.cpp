// Each kind of failure in the same words in the window and on the command
// line: the inventory's, the wake request's, and a system error that keeps
// the program from pinging.
#include <QTest>
#include <cerrno>

#include "DeviceTexts.h"
#include "EchoComponent.h"
#include "InventoryFailureTexts.h"
#include "InventoryTexts.h"
#include "MainWindowHarness.h"
#include "RowMenu.h"
#include "StartUp.h"
#include "SystemErrorTexts.h"

using namespace zarvent;
using namespace zarvent::testing;

class FailureWordingTest : public QObject {
  Q_OBJECT
 private slots:
  void inventoryFailure_data();
  void inventoryFailure();
  void wakeFailure_data();
  void wakeFailure();
  void systemErrorAtStart_data();
  void systemErrorAtStart();
};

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
}

void FailureWordingTest::inventoryFailure() {
  QFETCH(int, kind);
  QFETCH(int, err);
  const inventory::InventoryError error(static_cast<inventory::InventoryError::Kind>(kind),
                                        "/state/zarvent/devices.db", err);
  // The window's box: the command line's message, then that the results stand.
  const std::string cli = cli::InventoryErrorText(error);
  QCOMPARE(views::InventoryErrorText(error),
           QString::fromStdString(cli + "\n" + texts::ResultsNotRecordedText()));
  QVERIFY2(cli.find("/state/zarvent/devices.db") != std::string::npos, cli.c_str());
  if (err != 0) QVERIFY2(cli.ends_with("\n" + texts::ErrnoText(err)), cli.c_str());
  QCOMPARE(views::InventoryMovedAsideText("/s/devices.db.bad-1"),
           QString::fromStdString(cli::MovedAsideText("/s/devices.db", "/s/devices.db.bad-1")));
}

void FailureWordingTest::wakeFailure_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("err");
  using Kind = wake::WakeError::Kind;
  QTest::newRow("not a host's MAC") << int(Kind::BadMac) << 0;
  QTest::newRow("bad address") << int(Kind::BadAddress) << 0;
  QTest::newRow("no network") << int(Kind::NoNetwork) << 0;
  QTest::newRow("send failed") << int(Kind::SendFailed) << ENETUNREACH;
}

void FailureWordingTest::wakeFailure() {
  QFETCH(int, kind);
  QFETCH(int, err);
  const wake::WakeError error(static_cast<wake::WakeError::Kind>(kind), "192.0.2.7", err);
  const std::string cli = cli::WakeErrorText(error);
  QCOMPARE(app::WakeErrorText(error), QString::fromStdString(cli));
  QVERIFY2(cli.starts_with("无法"), cli.c_str());
}

void FailureWordingTest::systemErrorAtStart_data() {
  QTest::addColumn<int>("err");
  for (int err : {EMFILE, ENFILE, ENOMEM, EAGAIN}) QTest::addRow("%s", strerrorname_np(err)) << err;
}

// The command line prints texts::SystemErrorText of the same fact after
// "无法开始检测: " (tests/cli); the window's box has it as its second line.
void FailureWordingTest::systemErrorAtStart() {
  QFETCH(int, err);
  const probe::SystemError reason{probe::step::kIcmpDatagramSocket, err};
  MainWindowHarness h;
  auto createMain = [&]() -> std::unique_ptr<app::MainWindow> {
    throw app::EchoUnavailable(reason);
  };
  QCOMPARE(app::RunApplication(*qApp, h.boxes, createMain, nullptr), 1);
  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
  const QString want = QStringLiteral("Unable to get ping handle\n") +
                       QString::fromStdString(texts::SystemErrorText(reason));
  QCOMPARE(h.boxes.shown.front().text, want);
  // The program's words, not the C library's.
  QVERIFY(!want.contains(QString::fromLocal8Bit(std::strerror(err))));
}

QTEST_MAIN(FailureWordingTest)
#include "tst_FailureWording.moc"
