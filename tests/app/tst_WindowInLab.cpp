// The real window (its own echo component, the system's name and MAC
// lookups) scanning a LAN of network namespaces; started by
// window_lab_test.sh inside the scanner's namespace. The range and what the
// list must show come from the environment.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "MainWindow.h"
#include "RecordingMessageBoxes.h"
#include "ResultListView.h"

using namespace zarvent;

class WindowInLabTest : public QObject {
  Q_OBJECT
 private slots:
  void scanShowsTheLab();
};

void WindowInLabTest::scanShowsTheLab() {
  const QString expectedPath = qEnvironmentVariable("ZARVENT_LAB_EXPECTED");
  if (expectedPath.isEmpty()) QSKIP("runs inside the lab only (window_lab_test.sh)");
  QFile expectedFile(expectedPath);
  QVERIFY(expectedFile.open(QIODevice::ReadOnly));
  const QString expected = QString::fromUtf8(expectedFile.readAll());

  ui::RecordingMessageBoxes boxes;
  app::MainWindowServices services = app::MainWindowServices::System(boxes);
  std::vector<QString> started;
  services.startDetached = [&](const QString& program) { started.push_back(program); };
  services.openUrl = [](const QUrl&) { return true; };
  app::MainWindow window(services);
  QVERIFY(window.Echo());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  window.PrefixEdit()->setText(qEnvironmentVariable("ZARVENT_LAB_PREFIX"));
  window.FirstHostEdit()->setText(qEnvironmentVariable("ZARVENT_LAB_FIRST"));
  window.LastHostEdit()->setText(qEnvironmentVariable("ZARVENT_LAB_LAST"));
  window.LastHostEdit()->setFocus();
  QTest::keyClick(window.LastHostEdit(), Qt::Key_Return);
  QVERIFY(window.ScanRunning());
  QTRY_VERIFY_WITH_TIMEOUT(!window.ScanRunning(), 180000);

  QVERIFY2(boxes.shown.empty(), boxes.shown.empty() ? "" : qPrintable(boxes.shown[0].text));
  QVERIFY(window.windowTitle().endsWith(QStringLiteral("  检测结束")));
  QString shown;
  for (int row = 0; row < window.ResultList()->model()->rowCount(); ++row) {
    const scan::ResultRecord& r = app::RecordOfRow(window.Results(), row);
    shown += QString::fromStdString(r.index + "\t" + r.address + "\t" + r.state + "\t" + r.name +
                                    "\t" + r.mac + "\n");
  }
  shown +=
      window.UnreachableCountLabel()->text() + "\n" + window.ScannedCountLabel()->text() + "\n";
  QCOMPARE(shown, expected);
  QCOMPARE(window.Results().Records()->size(),
           static_cast<std::size_t>(window.ResultList()->model()->rowCount()));

  const QString shot = qEnvironmentVariable("ZARVENT_LAB_SHOT");
  if (!shot.isEmpty()) QVERIFY(window.grab().save(shot));
  QVERIFY(started.empty());
}

QTEST_MAIN(WindowInLabTest)
#include "tst_WindowInLab.moc"
