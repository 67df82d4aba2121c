// Where everything sits in the main window, the tab order, and where the
// progress bar's holder goes as the window changes size.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "GradientProgressBar.h"
#include "MainWindowHarness.h"
#include "PanelStatusBar.h"
#include "ProgressHolderPlacement.h"
#include "ResultListView.h"

using namespace zarvent;
using namespace zarvent::testing;

// Compares the main window's geometry, texts and focus order with literal values, so a change in
// the layout has to be made here as well. The rounding rule is tested on its own before the
// holder's placement, whose expected points depend on it. Placement is checked both with the bar
// hidden and in a running scan, because the holder has no size until a scan starts.
class LayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void controls_data();
  void controls();
  void statusPanels();
  void tabOrder();
  void halfToEven_data();
  void halfToEven();
  void progressHolderPlacement_data();
  void progressHolderPlacement();
};

void LayoutTest::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");  // an empty size: a label, only its place is fixed
  QTest::addColumn<QString>("text");

  // Positions are relative to the parent widget. The two group boxes and the status bar are
  // stacked without gaps: 49 + 324 + 19 gives the window's height of 392.
  QTest::newRow("GroupBox1") << "GroupBox1" << QRect(0, 0, 634, 49) << "操作区";
  QTest::newRow("Label1") << "Label1" << QRect(3, 24, 0, 0) << "  IP组：";
  QTest::newRow("Edit_ip") << "Edit_ip" << QRect(49, 21, 121, 21) << "";
  QTest::newRow("Label2") << "Label2" << QRect(176, 30, 0, 0) << "●";
  QTest::newRow("Edit1") << "Edit1" << QRect(189, 22, 36, 21) << "";
  QTest::newRow("Label3") << "Label3" << QRect(231, 24, 0, 0) << "到";
  QTest::newRow("Edit2") << "Edit2" << QRect(249, 22, 36, 21) << "";
  QTest::newRow("Button1") << "Button1" << QRect(291, 18, 70, 25) << "查询○";
  QTest::newRow("Button2") << "Button2" << QRect(367, 18, 70, 25) << "导出◇";
  QTest::newRow("Label4") << "Label4" << QRect(443, 11, 0, 0) << "检测信息";
  QTest::newRow("Label5") << "Label5" << QRect(443, 30, 0, 0) << "";
  QTest::newRow("GroupBox2") << "GroupBox2" << QRect(0, 49, 634, 324) << "";
  QTest::newRow("ListView1") << "ListView1" << QRect(2, 15, 630, 307) << "";
  QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 373, 634, 19) << "";
}

void LayoutTest::controls() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);

  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  QCOMPARE(window.size(), QSize(634, 392));
  // The search goes by object name through nested children too, so renaming an object in the
  // window breaks its row.
  auto* widget = window.findChild<QWidget*>(name);
  QVERIFY(widget);
  if (geometry.isEmpty()) {
    QCOMPARE(widget->pos(), geometry.topLeft());
  } else {
    QCOMPARE(widget->geometry(), geometry);
  }
  // The widget's type decides which property holds the text. A widget that matches none of these
  // casts has its text column ignored.
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    QCOMPARE(label->text(), text);
    // Labels size themselves to their text: nothing cut.
    QVERIFY(label->width() >= label->sizeHint().width());
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QCOMPARE(button->text(), text);
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    QCOMPARE(box->title(), text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    QCOMPARE(edit->text(), text);
  }
}

void LayoutTest::statusPanels() {
  MainWindowHarness h;
  app::MainWindow& window = h.Create();
  app::PanelStatusBar& bar = *window.StatusBar();
  // The extra parentheses keep the commas of the braced list from being taken as separate macro
  // arguments.
  QCOMPARE(bar.Widths(), (std::vector<int>{100, 215, 220, 50}));
  QCOMPARE(bar.PanelAt(1).text, app::kHomePage);
  // The literal time matches only while the harness holds the clock still.
  QCOMPARE(bar.PanelAt(2).text, QStringLiteral("当前日期时间：05.03.24 10:15:30"));
  QCOMPARE(bar.PanelAt(3).text, QStringLiteral("关于(About)"));
  for (int i = 0; i < bar.PanelCount(); ++i)
    QCOMPARE(bar.PanelAt(i).alignment, Qt::Alignment(Qt::AlignLeft));
}

void LayoutTest::tabOrder() {
  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  QCOMPARE(window.focusWidget(), window.PrefixEdit());
  QStringList visited;
  for (int i = 0; i < 4; ++i) {
    // The key goes to whichever widget has the focus at that moment, so the list records the chain
    // step by step, starting from the prefix field.
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    visited << window.focusWidget()->objectName();
  }
  QCOMPARE(visited, (QStringList{"Edit1", "Edit2", "Button1", "Button2"}));
}

void LayoutTest::halfToEven_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("half");
  // A half goes to the even neighbour: 225.5 becomes 226, and 226.5 becomes 226 too. Plain integer
  // division would give 225 for the first.
  QTest::newRow("451") << 451 << 226;  // 225.5
  QTest::newRow("453") << 453 << 226;  // 226.5
  QTest::newRow("452") << 452 << 226;
  QTest::newRow("1") << 1 << 0;
  QTest::newRow("3") << 3 << 2;
  QTest::newRow("-1") << -1 << 0;
  // -1.5 goes to -2, where integer division would stop at -1.
  QTest::newRow("-3") << -3 << -2;
  QTest::newRow("-4") << -4 << -2;
}

void LayoutTest::halfToEven() {
  QFETCH(int, n);
  QFETCH(int, half);
  QCOMPARE(app::HalfRoundedToEven(n), half);
}

void LayoutTest::progressHolderPlacement_data() {
  QTest::addColumn<QSize>("windowSize");  // outer, frame included
  QTest::addColumn<bool>("scanning");
  QTest::addColumn<QPoint>("place");
  // The x values agree with taking 200 and the holder's width off the outer width and halving the
  // rest. With the bar hidden, 651 - 200 = 451 gives 226. In a scan, 651 - 219 - 200 = 232 gives
  // 116. For the small window, 150 - 219 - 200 = -269 gives -134, so the place may be negative and
  // is not cut off at zero.
  QTest::newRow("651 wide, bar hidden") << QSize(651, 400) << false << QPoint(226, 200);
  QTest::newRow("653 wide, bar hidden") << QSize(653, 401) << false << QPoint(226, 200);
  QTest::newRow("651 wide, during a scan") << QSize(651, 400) << true << QPoint(116, 192);
  QTest::newRow("smaller than the bar") << QSize(150, 100) << true << QPoint(-134, 42);
}

void LayoutTest::progressHolderPlacement() {
  QFETCH(QSize, windowSize);
  QFETCH(bool, scanning);
  QFETCH(QPoint, place);

  MainWindowHarness h;
  app::MainWindow& window = h.CreateShown();
  QCOMPARE(window.ProgressHolder()->size(), QSize(0, 0));
  QVERIFY(!window.ProgressBar()->isVisible());
  if (scanning) {
    // Set before the query starts, so the scan is still under way while the window is measured and
    // resized.
    h.prober.gated = true;
    h.Fill("10.0.0", "1", "5");
    window.RunQuery();
    QVERIFY(window.ScanRunning());
    // The holder is the 217 by 14 bar plus one pixel on each side, which is why the bar sits at
    // (1, 1).
    QCOMPARE(window.ProgressHolder()->size(), QSize(219, 16));
    QCOMPARE(window.ProgressBar()->geometry(), QRect(1, 1, 217, 14));
    QVERIFY(window.ProgressBar()->isVisible());
  }
  // The table gives outer sizes but resize() takes the size without the frame, so the frame is
  // subtracted first.
  QSize frame = window.frameGeometry().size() - window.size();
  window.resize(windowSize - frame);
  // Confirms that the window really took the size; otherwise a wrong place could come from a
  // refused resize.
  QCOMPARE(window.frameGeometry().size(), windowSize);
  QCOMPARE(window.ProgressHolder()->pos(), place);
}

QTEST_MAIN(LayoutTest)
#include "tst_Layout.moc"
