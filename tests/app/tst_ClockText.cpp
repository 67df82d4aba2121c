// The status bar clock in the user's regional formats, with the time left out
// at exactly midnight.
#include <QTest>
#include <QTimer>

#include "ClockText.h"
#include "MainWindowHarness.h"
#include "PanelStatusBar.h"

using namespace zarvent;
using namespace zarvent::testing;

// Tests the clock at two levels: the table rows go straight through app::ClockText, each with its
// own locale and time, and the last test reads what a whole window puts in its status bar from the
// harness's settable clock.
class ClockTextTest : public QObject {
  Q_OBJECT
 private slots:
  void clockText_data();
  void clockText();
  void timerWritesPanel2();
};

void ClockTextTest::clockText_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QDateTime>("now");
  QTest::addColumn<QString>("text");

  const QLocale de(QLocale::German, QLocale::Germany);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale cn(QLocale::Chinese, QLocale::China);
  const QDate day(2024, 3, 5);
  QTest::newRow("de midnight") << de << QDateTime(day, QTime(0, 0, 0)) << "当前日期时间：05.03.24";
  // Milliseconds do not count: 00:00:00.500 still reads as midnight, while the next row's 00:00:01
  // brings the time back.
  QTest::newRow("de midnight and a half second")
      << de << QDateTime(day, QTime(0, 0, 0, 500)) << "当前日期时间：05.03.24";
  QTest::newRow("de one second past")
      << de << QDateTime(day, QTime(0, 0, 1)) << "当前日期时间：05.03.24 00:00:01";
  QTest::newRow("de afternoon") << de << QDateTime(day, QTime(14, 7, 9))
                                << "当前日期时间：05.03.24 14:07:09";
  // Same instant as the row above, so only the locale accounts for the changed date order and the
  // 12-hour time.
  QTest::newRow("us afternoon") << us << QDateTime(day, QTime(14, 7, 9))
                                << "当前日期时间：3/5/24 2:07:09 PM";
  QTest::newRow("us midnight") << us << QDateTime(day, QTime(0, 0, 0)) << "当前日期时间：3/5/24";
  QTest::newRow("cn morning") << cn << QDateTime(day, QTime(9, 30, 0))
                              << "当前日期时间：2024/3/5 09:30:00";
}

void ClockTextTest::clockText() {
  QFETCH(QLocale, locale);
  QFETCH(QDateTime, now);
  QFETCH(QString, text);
  QCOMPARE(app::ClockText(now, locale), text);
}

void ClockTextTest::timerWritesPanel2() {
  MainWindowHarness h;
  app::MainWindow& window = h.Create();
  QVERIFY(window.ClockTimer()->isActive());
  QCOMPARE(window.ClockTimer()->interval(), 1000);
  // The window's clock service reads h.now through the harness at each call, so a change after
  // Create still reaches it. Midnight under the harness's German locale leaves just 31.12.25.
  h.now = QDateTime(QDate(2025, 12, 31), QTime(0, 0, 0));
  window.UpdateClock();
  QCOMPARE(window.StatusBar()->PanelAt(2).text, QStringLiteral("当前日期时间：31.12.25"));
}

QTEST_MAIN(ClockTextTest)
#include "tst_ClockText.moc"
