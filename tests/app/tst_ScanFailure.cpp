// A scan that a local failure ends (a lookup that could not be made, no
// descriptor for the run) takes the window's failure path: the "Error:" box
// with the reason, then the restart.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "ApplicationTitle.h"
#include "InventoryRecorder.h"
#include "MainWindowHarness.h"
#include "MainWindowTexts.h"
#include "SystemErrorTexts.h"

using namespace zarvent;
using namespace zarvent::testing;

class ScanFailureTest : public QObject {
  Q_OBJECT
 private slots:
  void failedLookupEndsTheScan_data();
  void failedLookupEndsTheScan();
  void queryWithoutFreeDescriptorShowsTheBox();
  void waitForTheUsersEarlierScanThatRunsOutShowsTheBox();
};

namespace {

// The program's words for the shortage, never the C library's.
const QString kReason = QString::fromStdString(texts::ErrnoText(EMFILE));

probe::LookupResult FailedLookup(uint32_t) {
  return probe::LookupResult::Failed(probe::SystemError{"socket", EMFILE});
}

probe::MacLookup FailedMacLookup(uint32_t) {
  return probe::MacLookup::Failed(probe::SystemError{"socket", EMFILE});
}

// The box, the restart and the caption of the failure path.
void CheckFailurePath(const MainWindowHarness& h, const QStringList& textHas) {
  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
  const auto& box = h.boxes.shown[0];
  QVERIFY2(box.text.startsWith(QStringLiteral("Error:")), qPrintable(box.text));
  for (const QString& part : textHas) QVERIFY2(box.text.contains(part), qPrintable(box.text));
  QCOMPARE(box.title, ui::kApplicationTitle);
  QCOMPARE(box.icon, ui::BoxIcon::None);
  QVERIFY(!h.window->ScanRunning());
  QVERIFY(h.window->RestartRequested());
  QVERIFY(!h.window->isVisible());
  QCOMPARE(h.started, std::vector<QString>{QStringLiteral("/proc/self/exe")});
  QCOMPARE(h.window->windowTitle(), app::EndCaption());
}

// Lowers the soft limit of open descriptors to the lowest free number, so
// that the next descriptor cannot be had; restores the limit when it goes.
class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0) return;
    close(lowestFree);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    active_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~NoFreeDescriptor() { Restore(); }
  bool Active() const { return active_; }
  void Restore() {
    if (active_) setrlimit(RLIMIT_NOFILE, &saved_);
    active_ = false;
  }

 private:
  rlimit saved_{};
  bool active_ = false;
};

}  // namespace

void ScanFailureTest::failedLookupEndsTheScan_data() {
  QTest::addColumn<bool>("nameFails");
  QTest::addColumn<QString>("fact");
  QTest::newRow("computer name") << true << "计算机名称";
  QTest::newRow("MAC address") << false << "Mac地址";
}

void ScanFailureTest::failedLookupEndsTheScan() {
  QFETCH(bool, nameFails);
  QFETCH(QString, fact);

  MainWindowHarness h;
  h.prober.answering = {"192.0.2.2"};
  if (nameFails)
    h.hostName = FailedLookup;
  else
    h.macAddress = FailedMacLookup;
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "3");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  QTRY_COMPARE(h.boxes.shown.size(), std::size_t{1});
  CheckFailurePath(h, {fact, QStringLiteral("192.0.2.2"), kReason});
  QVERIFY(!h.boxes.shown[0].text.contains(QString::fromLocal8Bit(std::strerror(EMFILE))));
  // No record for the host whose lookup failed: its row would show "无".
  QVERIFY(window.Results().Entries(true).empty());
}

void ScanFailureTest::queryWithoutFreeDescriptorShowsTheBox() {
  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "3");
  // The limit holds for every thread: one still starting would find no
  // descriptor for its own event loop, and abort the test.
  auto* recorder = window.findChild<app::InventoryRecorder*>();
  QVERIFY(recorder);
  QTRY_VERIFY(recorder->Started());
  NoFreeDescriptor limit;
  QVERIFY(limit.Active());
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  limit.Restore();
  CheckFailurePath(h, {QStringLiteral("无法开始检测: "), kReason});
  QCOMPARE(h.prober.sweeps.load(), 0);
}

// The sweep waited for the same user's earlier one until its helper gave up:
// the caption told the wait, the box tells how it ended, in words of its
// own, not as a failed sweep.
void ScanFailureTest::waitForTheUsersEarlierScanThatRunsOutShowsTheBox() {
  MainWindowHarness h;
  h.prober.waits = true;
  h.prober.gated = true;
  h.prober.failure = probe::SystemError{probe::step::kHelperTurnWait};
  app::MainWindow& window = h.CreateShown();
  h.Fill("192.0.2", "1", "2");
  QTest::mouseClick(window.QueryButton(), Qt::LeftButton);
  QTRY_COMPARE(window.windowTitle(), app::WaitingCaption());
  h.prober.Release(2);
  QTRY_COMPARE(h.boxes.shown.size(), std::size_t{1});
  CheckFailurePath(
      h, {QStringLiteral("Ping失败: 本用户的另一次检测5分钟后仍在进行，本次检测已停止等待")});
}

QTEST_MAIN(ScanFailureTest)
#include "tst_ScanFailure.moc"
