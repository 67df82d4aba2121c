// The progress bar's levels and the position kept within its range.
#include <QTest>

#include "GradientProgressBar.h"

using zarvent::app::GradientProgressBar;

// Tests the bar at three points: the colour pair chosen for a percentage, the limits on the
// position, and the pixels drawn. The table rows pin LevelColours to literal values, and the paint
// test then takes that function as its reference. A wrong colour in LevelColours therefore shows
// up in the level test, while the paint test catches a bar that draws something else.
class GradientProgressBarTest : public QObject {
  Q_OBJECT
 private slots:
  void level_data();
  void level();
  void positionKeptInRange();
  void paintsItsLevelColour();
};

void GradientProgressBarTest::level_data() {
  QTest::addColumn<int>("percent");
  QTest::addColumn<QColor>("from");
  QTest::addColumn<QColor>("to");
  // The rows sit on both sides of each step: 69 and 70, 89 and 90, 99 and 100. Moving a threshold
  // by one makes a row fail.
  QTest::newRow("0") << 0 << QColor(0, 255, 0) << QColor(225, 255, 225);
  QTest::newRow("69") << 69 << QColor(0, 255, 0) << QColor(225, 255, 225);
  QTest::newRow("70") << 70 << QColor(255, 255, 0) << QColor(255, 255, 202);
  QTest::newRow("89") << 89 << QColor(255, 255, 0) << QColor(255, 255, 202);
  QTest::newRow("90") << 90 << QColor(255, 169, 83) << QColor(255, 211, 168);
  QTest::newRow("99") << 99 << QColor(255, 169, 83) << QColor(255, 211, 168);
  QTest::newRow("100") << 100 << QColor(255, 0, 0) << QColor(255, 202, 202);
}

void GradientProgressBarTest::level() {
  QFETCH(int, percent);
  QFETCH(QColor, from);
  QFETCH(QColor, to);
  auto pair = GradientProgressBar::LevelColours(percent);
  QCOMPARE(pair.from, from);
  QCOMPARE(pair.to, to);
}

void GradientProgressBarTest::positionKeptInRange() {
  GradientProgressBar bar;
  bar.SetMax(9);
  bar.SetPosition(3);
  // 3 of 9 is 33.3 percent, reported as the whole number 33.
  QCOMPARE(bar.Percent(), 33);
  bar.SetPosition(10);  // the last address asks for one past the end
  QCOMPARE(bar.Position(), 9);
  QCOMPARE(bar.Percent(), 100);
  bar.SetPosition(-1);
  QCOMPARE(bar.Position(), 0);
}

void GradientProgressBarTest::paintsItsLevelColour() {
  GradientProgressBar bar;
  bar.resize(217, 14);
  bar.SetMax(100);
  for (int percent : {50, 80, 95}) {
    bar.SetPosition(percent);
    QImage image = bar.grab().toImage();
    // The middle row of the first segment carries the level's full colour.
    QColor middle(image.pixel(4, 7));
    QColor full = GradientProgressBar::LevelColours(percent).from;
    // The shading may shift a channel by up to 30. Yellow and orange still differ by 86 in green
    // and 83 in blue, so one pixel cannot pass for both.
    QVERIFY2(std::abs(middle.red() - full.red()) <= 30 &&
                 std::abs(middle.green() - full.green()) <= 30 &&
                 std::abs(middle.blue() - full.blue()) <= 30,
             qPrintable(middle.name() + " at " + QString::number(percent) + "%"));
    // Past the filled part the bar is white.
    QCOMPARE(QColor(image.pixel(212, 3)), QColor(Qt::white));
  }
}

QTEST_MAIN(GradientProgressBarTest)
#include "tst_GradientProgressBar.moc"
