// The status bar: which panel a point is in, the hand cursor over the two
// link panels, and clicks that count only on a panel's text.
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "MainWindowHarness.h"
#include "PanelStatusBar.h"
#include "StatusBarGeometry.h"

using namespace zarvent;
using namespace zarvent::testing;

// Qt Test pairs the slots by name: panelAt() runs once for each row that panelAt_data() adds, and
// so on. panelAt() and textBox() check the geometry functions alone, on fixed numbers. cursor()
// and click() drive a shown window from a harness made anew for each row, and take their pixel
// from PointInPanel(), which measures the text actually shown. QFETCH finds a column by its name
// and type, so a column changed in a _data() slot must be changed in its partner too.
class StatusBarTest : public QObject {
  Q_OBJECT
 private slots:
  void panelAt_data();
  void panelAt();
  void textBox_data();
  void textBox();
  void cursor_data();
  void cursor();
  void click_data();
  void click();
};

void StatusBarTest::panelAt_data() {
  QTest::addColumn<QPoint>("point");
  QTest::addColumn<int>("panel");
  // Panels 100, 215, 220, 50 on a bar 634 x 19.
  QTest::newRow("left edge of panel 0") << QPoint(0, 0) << 0;
  // A panel owns its left edge but not the pixel after its width: panel 0 covers x 0 to 99, and
  // panel 1, 215 wide, covers 100 to 314.
  QTest::newRow("last pixel of panel 0") << QPoint(99, 18) << 0;
  QTest::newRow("left edge of panel 1") << QPoint(100, 5) << 1;
  QTest::newRow("last pixel of panel 1") << QPoint(314, 5) << 1;
  QTest::newRow("panel 2") << QPoint(315, 5) << 2;
  QTest::newRow("panel 3 by its width") << QPoint(560, 5) << 3;
  // The last panel takes the rest of the bar. Its own width ends at 100 + 215 + 220 + 50 = 585,
  // yet x = 633 still counts as panel 3; only 634, the bar's width, is outside.
  QTest::newRow("panel 3 beyond its width") << QPoint(633, 5) << 3;
  QTest::newRow("right edge of the bar") << QPoint(634, 5) << -1;
  QTest::newRow("bottom edge") << QPoint(50, 19) << -1;
  QTest::newRow("above the bar") << QPoint(50, -1) << -1;
}

void StatusBarTest::panelAt() {
  QFETCH(QPoint, point);
  QFETCH(int, panel);
  QCOMPARE(app::PanelAt({100, 215, 220, 50}, 634, 19, point), panel);
}

void StatusBarTest::textBox_data() {
  QTest::addColumn<int>("alignment");
  QTest::addColumn<QSize>("text");
  QTest::addColumn<QRect>("box");
  // The panel is 100, 0, 215 x 19: the box starts at 101 and is 213 wide.
  QTest::newRow("left") << int(Qt::AlignLeft) << QSize(80, 13) << QRect(101, 3, 80, 13);
  // 101 + 213 - 80 = 234. The height works as in the other rows: (19 - 13) / 2 = 3 is cut at top
  // and bottom, which leaves 13.
  QTest::newRow("right") << int(Qt::AlignRight) << QSize(80, 13) << QRect(234, 3, 80, 13);
  // (213 - 80) / 2 = 66 cut from each side.
  QTest::newRow("centre") << int(Qt::AlignHCenter) << QSize(80, 13) << QRect(167, 3, 81, 13);
  // The width is capped at the 213 pixels the panel has for text, so the box does not reach into
  // the next panel.
  QTest::newRow("text wider than the panel")
      << int(Qt::AlignLeft) << QSize(300, 13) << QRect(101, 3, 213, 13);
  QTest::newRow("text as high as the panel")
      << int(Qt::AlignLeft) << QSize(80, 19) << QRect(101, 0, 80, 19);
  // (19 - 14) / 2 = 2 at top and bottom.
  QTest::newRow("odd height difference")
      << int(Qt::AlignLeft) << QSize(80, 14) << QRect(101, 2, 80, 15);
}

void StatusBarTest::textBox() {
  QFETCH(int, alignment);
  QFETCH(QSize, text);
  QFETCH(QRect, box);
  QCOMPARE(app::PanelTextBox(QRect(100, 0, 215, 19), text, Qt::Alignment(alignment)), box);
}

namespace {

// A point in panel `panel`: `dx` pixels right of the end of its text (or,
// with a negative dx, that far left of the end).
QPoint PointInPanel(app::PanelStatusBar& bar, int panel, int dx) {
  QRect box =
      app::PanelTextBox(bar.PanelRect(panel), bar.TextSize(panel), bar.PanelAt(panel).alignment);
  // left() + width() is the first pixel right of the box, one more than QRect::right(). So a dx of
  // 0 is already off the text, -3 is on it and 1 is just past it.
  return QPoint(box.left() + box.width() + dx, bar.height() / 2);
}

}  // namespace

void StatusBarTest::cursor_data() {
  QTest::addColumn<int>("panel");
  QTest::addColumn<int>("dx");
  QTest::addColumn<int>("shape");
  QTest::newRow("panel 0") << 0 << -5 << int(Qt::ArrowCursor);
  QTest::newRow("panel 1 on the text") << 1 << -5 << int(Qt::PointingHandCursor);
  QTest::newRow("panel 1 past the text") << 1 << 20 << int(Qt::PointingHandCursor);
  QTest::newRow("panel 2") << 2 << -5 << int(Qt::ArrowCursor);
  QTest::newRow("panel 3 far right") << 3 << 25 << int(Qt::PointingHandCursor);
}

void StatusBarTest::cursor() {
  QFETCH(int, panel);
  QFETCH(int, dx);
  QFETCH(int, shape);

  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  // Start from the other shape, so a handler that does nothing is caught.
  window.StatusBar()->setCursor(shape == Qt::ArrowCursor ? Qt::PointingHandCursor
                                                         : Qt::ArrowCursor);
  QPoint at = PointInPanel(*window.StatusBar(), panel, dx);
  QMouseEvent move(QEvent::MouseMove, at, window.StatusBar()->mapToGlobal(at), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  // sendEvent() runs the bar's handler before it returns, so the cursor can be compared at once,
  // without moving the real pointer.
  QApplication::sendEvent(window.StatusBar(), &move);
  QCOMPARE(int(window.StatusBar()->cursor().shape()), shape);
}

void StatusBarTest::click_data() {
  QTest::addColumn<int>("panel");
  QTest::addColumn<int>("dx");
  QTest::addColumn<bool>("opensHomePage");
  QTest::addColumn<bool>("asksForAbout");
  // The offsets -3 and 1 lie close on either side of the text's end, so a hit area that is a few
  // pixels too narrow or too wide fails one of these rows.
  QTest::newRow("panel 1 on the text") << 1 << -3 << true << false;
  QTest::newRow("panel 1 just past the text") << 1 << 1 << false << false;
  QTest::newRow("panel 1 far past the text") << 1 << 30 << false << false;
  QTest::newRow("panel 3 on the text") << 3 << -3 << false << true;
  QTest::newRow("panel 3 far right") << 3 << 25 << false << false;
  // Panels 0 and 2 are clicked on their text, so that it is the panel, not a missed text, that
  // makes the click do nothing.
  QTest::newRow("panel 0 on the text") << 0 << -3 << false << false;
  QTest::newRow("panel 2 on the text") << 2 << -3 << false << false;
}

void StatusBarTest::click() {
  QFETCH(int, panel);
  QFETCH(int, dx);
  QFETCH(bool, opensHomePage);
  QFETCH(bool, asksForAbout);

  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  // The spy counts only signals sent after it is made, so it has to come before the click.
  QSignalSpy about(&window, &app::MainWindow::AboutRequested);
  QTest::mouseClick(window.StatusBar(), Qt::LeftButton, {},
                    PointInPanel(*window.StatusBar(), panel, dx));
  QCOMPARE(h.opened.size(), std::size_t(opensHomePage ? 1 : 0));
  // A failed QCOMPARE returns from the slot, so opened[0] is read only once the line above has
  // found exactly one entry.
  if (opensHomePage) QCOMPARE(h.opened[0], QUrl(app::kHomePage));
  QCOMPARE(about.count(), asksForAbout ? 1 : 0);
}

QTEST_MAIN(StatusBarTest)
#include "tst_StatusBar.moc"
