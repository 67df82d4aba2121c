// Start-up: the title, a normal run ending with exit code 0, and a failure
// while the windows are created ending with exit code 1 after its box and
// without any window.
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <stdexcept>

#include "ApplicationTitle.h"
#include "EchoComponent.h"
#include "MainWindowHarness.h"
#include "StartUp.h"
#include "SystemErrorTexts.h"

using namespace zarvent;
using namespace zarvent::testing;

class StartUpTest : public QObject {
  Q_OBJECT
 private slots:
  void failedCreation_data();
  void failedCreation();
  void normalRunEndsWithZero();
};

void StartUpTest::failedCreation_data() {
  QTest::addColumn<bool>("mainFails");
  QTest::addColumn<int>("icmpError");  // 0: no ICMP failure
  QTest::addColumn<QString>("textStart");
  QTest::addColumn<QString>("nextHas");  // in the line after textStart
  QTest::newRow("no ICMP permission") << true << EACCES << "Unable to get ping handle\n"
                                      << "setcap cap_net_raw+ep";
  QTest::newRow("helper missing") << true << ENOENT << "Unable to get ping handle\n"
                                  << "ping_group_range";
  // A shortage is told as it is (the system's words), never as a missing
  // permission.
  for (int shortage : {EMFILE, EAGAIN, ENOMEM})
    QTest::addRow("short: %s", strerrorname_np(shortage))
        << true << shortage << "Unable to get ping handle\n"
        << QString::fromStdString(texts::SystemErrorText(probe::SystemError{"socket", shortage}));
  QTest::newRow("secondary window fails") << false << 0 << "no about window"
                                          << "";
}

void StartUpTest::failedCreation() {
  QFETCH(bool, mainFails);
  QFETCH(int, icmpError);
  QFETCH(QString, textStart);
  QFETCH(QString, nextHas);

  MainWindowHarness h;
  bool mainCreated = false;
  auto createMain = [&]() -> std::unique_ptr<app::MainWindow> {
    if (mainFails) {
      if (icmpError) throw app::EchoUnavailable(probe::SystemError{"socket", icmpError});
      throw std::runtime_error("broken");
    }
    mainCreated = true;
    return std::make_unique<app::MainWindow>(h.Services());
  };
  auto createSecondary = [&](app::MainWindow&) {
    if (!mainFails) throw std::runtime_error("no about window");
  };
  int code = app::RunApplication(*qApp, h.boxes, createMain, createSecondary);

  QCOMPARE(code, 1);
  QCOMPARE(h.boxes.shown.size(), std::size_t{1});
  const auto& box = h.boxes.shown[0];
  QVERIFY2(box.text.startsWith(textStart), qPrintable(box.text));
  if (icmpError) {
    // The second line tells how to allow the probe, or what ran short.
    QString next = box.text.mid(textStart.size());
    QVERIFY(!next.isEmpty() && !next.contains('\n'));
    QVERIFY2(next.contains(nextHas), qPrintable(next));
    QCOMPARE(next.contains(QStringLiteral("setcap")), icmpError == EACCES || icmpError == ENOENT);
  }
  QCOMPARE(box.icon, ui::BoxIcon::Error);
  QCOMPARE(box.title, ui::kApplicationTitle);
  QCOMPARE(mainCreated, !mainFails);
  QVERIFY(QApplication::topLevelWidgets().isEmpty());  // the half-made window is gone, never shown
}

void StartUpTest::normalRunEndsWithZero() {
  MainWindowHarness h;
  app::MainWindow* shown = nullptr;
  auto createMain = [&] { return std::make_unique<app::MainWindow>(h.Services()); };
  auto createSecondary = [&](app::MainWindow& window) {
    // Once the loop runs: the window is up; closing it ends the program.
    QTimer::singleShot(0, &window, [&window, &shown] {
      if (window.isVisible()) shown = &window;
      window.close();
    });
  };
  int code = app::RunApplication(*qApp, h.boxes, createMain, createSecondary);
  QCOMPARE(code, 0);
  QVERIFY(shown);
  QCOMPARE(QCoreApplication::applicationName(), ui::kApplicationTitle);
  QVERIFY(h.boxes.shown.empty());
}

QTEST_MAIN(StartUpTest)
#include "tst_StartUp.moc"
