// The main window's notification-area icon, on a real X display: with a
// notification area (ZARVENT_TRAY_EXPECTED=1) and without one (=0).

#include "TrayController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

using zarvent::app::TrayController;

namespace {

// Stands in for the main window; counts the close requests it receives.
class MainWindow : public QWidget {
 public:
  MainWindow() { resize(400, 300); }
  int closeEvents = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closeEvents;
    QWidget::closeEvent(event);
  }
};

enum class Way { LeftClick, OpenItem };

// Lets the controller finish what it queued in reaction to a state change.
void Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  QCoreApplication::processEvents();
}

// Minimises as the title bar's button does: through the window manager when there
// is one, so the window learns of it the way it does on a desktop.
void Minimise(QWidget& window, bool windowManager) {
  if (windowManager)
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("windowminimize"), QString::number(window.winId())}),
             0);
  else
    window.showMinimized();
}

QWidget* IconWidget() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (QByteArray(w->metaObject()->className()) == "QSystemTrayIconSys") return w;
  return nullptr;
}

}  // namespace

Q_DECLARE_METATYPE(Way)

class TrayControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    trayExpected = qEnvironmentVariableIntValue("ZARVENT_TRAY_EXPECTED") == 1;
    windowManager = qEnvironmentVariableIntValue("ZARVENT_TEST_WM") == 1;
    QCOMPARE(QSystemTrayIcon::isSystemTrayAvailable(), trayExpected);
  }

  void init() {
    window = std::make_unique<MainWindow>();
    aboutShown = 0;
    tray = std::make_unique<TrayController>(window.get(), [this] { ++aboutShown; });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }

  void cleanup() {
    tray.reset();
    window.reset();
  }

  void startsShownWithoutIcon() {
    QVERIFY(window->isVisible());
    QVERIFY(!tray->InTray());
    QCOMPARE(tray->TrayIcon()->toolTip(), QStringLiteral("托盘程序"));
    const QStringList items = [this] {
      QStringList texts;
      for (QAction* a : tray->Menu()->actions()) texts << a->text();
      return texts;
    }();
    QCOMPARE(items,
             (QStringList{QStringLiteral("关于"), QStringLiteral("打开"), QStringLiteral("退出")}));
  }

  void withoutNotificationAreaMinimisesAsUsual() {
    if (trayExpected) QSKIP("the display has a notification area");
    Minimise(*window, windowManager);
    QTRY_VERIFY(window->isMinimized());
    Settle();
    QVERIFY2(window->isVisible(), "the window must stay reachable from the taskbar");
    QVERIFY(window->isMinimized());
    QVERIFY(!tray->InTray());
  }

  // New devices are told from the icon only while the window sits in the tray:
  // a window in sight shows them itself, and without a tray there is no icon.
  void notifiesOnlyFromTheTray() {
    const QString title = QStringLiteral("发现新设备");
    const QString text = QStringLiteral("本次检测发现 2 台从未见过的设备");
    QVERIFY(!tray->Notify(title, text));
    Minimise(*window, windowManager);
    QTRY_VERIFY(window->isMinimized() || tray->InTray());
    Settle();
    QCOMPARE(tray->Notify(title, text), trayExpected);
    if (!trayExpected) return;
    tray->Restore();
    Settle();
    QVERIFY(!tray->Notify(title, text));
  }

  // Minimise from each earlier state, come back each way: the earlier state returns.
  void minimiseAndRestore_data() {
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<Way>("way");
    QTest::newRow("normal, left click") << false << Way::LeftClick;
    QTest::newRow("maximised, left click") << true << Way::LeftClick;
    QTest::newRow("normal, 打开") << false << Way::OpenItem;
    QTest::newRow("maximised, 打开") << true << Way::OpenItem;
  }

  void minimiseAndRestore() {
    if (!trayExpected) QSKIP("the display has no notification area");
    QFETCH(bool, maximised);
    QFETCH(Way, way);
    // Without a window manager nobody tells the window it is no longer minimised.
    if (maximised && !windowManager) QSKIP("needs a window manager");
    const QSize normalSize = window->size();
    // Grown by the window manager to (nearly) the whole screen.
    const auto looksMaximised = [&] {
      return window->width() > 2 * normalSize.width() && window->height() > 2 * normalSize.height();
    };
    if (maximised) {
      window->showMaximized();
      QTRY_VERIFY(looksMaximised());
    }
    QCOMPARE(window->isMaximized(), maximised);

    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    QVERIFY(!window->isVisible());
    QVERIFY2(!window->windowHandle()->isVisible(), "withdrawn: no taskbar entry");
    QVERIFY(tray->InTray());
    QVERIFY(!tray->TrayIcon()->icon().isNull());

    if (way == Way::LeftClick)
      emit tray->TrayIcon()->activated(QSystemTrayIcon::Trigger);
    else
      tray->Restore();
    Settle();
    QVERIFY(!tray->InTray());
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The window manager may pass through other states on its way.
    QTRY_VERIFY(!window->isMinimized() && window->isMaximized() == maximised);
    if (maximised)
      QTRY_VERIFY(looksMaximised());
    else
      QCOMPARE(window->size(), normalSize);

    // Each minimise shows the icon afresh.
    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    QVERIFY(!window->isVisible());
    QVERIFY(tray->InTray());
  }

  void otherIconActionsChangeNothing_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::newRow("right button") << QSystemTrayIcon::Context;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick;
    QTest::newRow("middle button") << QSystemTrayIcon::MiddleClick;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown;
  }

  void otherIconActionsChangeNothing() {
    if (!trayExpected) QSKIP("the display has no notification area");
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    emit tray->TrayIcon()->activated(reason);
    Settle();
    QVERIFY(!window->isVisible());
    QVERIFY(tray->InTray());
  }

  void aboutItemKeepsTheWindowInTheTray() {
    if (!trayExpected) QSKIP("the display has no notification area");
    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    tray->ShowAbout();
    Settle();
    QCOMPARE(aboutShown, 1);
    QVERIFY(!window->isVisible());
    QVERIFY(tray->InTray());
  }

  // The real icon on the display: a left click restores, a right click opens the
  // menu at the pointer.
  void clicksOnTheEmbeddedIcon() {
    if (!trayExpected) QSKIP("the display has no notification area");
    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    QWidget* icon = IconWidget();
    QVERIFY2(icon, "Qt's icon window in the notification area");
    QVERIFY(QTest::qWaitForWindowExposed(icon));

    const QPoint inside = icon->rect().center();
    QTest::mouseClick(icon, Qt::RightButton, {}, inside);
    QVERIFY(tray->Menu()->isVisible());
    QCOMPARE(tray->Menu()->pos(), icon->mapToGlobal(inside));
    tray->Menu()->hide();
    QVERIFY(!window->isVisible());

    QTest::mouseClick(icon, Qt::LeftButton, {}, inside);
    Settle();
    QVERIFY(window->isVisible());
    QVERIFY(!tray->InTray());
  }

  void showingTheWindowOtherwiseRemovesTheIcon() {
    if (!trayExpected) QSKIP("the display has no notification area");
    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    window->showNormal();
    Settle();
    QVERIFY(window->isVisible());
    QVERIFY(!tray->InTray());
  }

  void exitEndsTheLoopWithoutClosingTheWindow() {
    if (trayExpected) {
      Minimise(*window, windowManager);
      QTRY_VERIFY(tray->InTray());
    }
    QSignalSpy exiting(tray.get(), &TrayController::ExitingWithoutCloseSteps);
    QEventLoop loop;
    QTimer::singleShot(0, tray.get(), &TrayController::Exit);
    // Only a guard against hanging when the exit request goes missing.
    QTimer::singleShot(20000, &loop, [&loop] { loop.exit(99); });
    QCOMPARE(loop.exec(), 0);
    QCOMPARE(exiting.count(), 1);
    QVERIFY(tray->ExitRequested());
    QVERIFY(!tray->InTray());
    QCOMPARE(window->closeEvents, 0);
  }

  void iconGoesWithTheController() {
    if (!trayExpected) QSKIP("the display has no notification area");
    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    QVERIFY(IconWidget());
    tray.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!IconWidget());
  }

 private:
  bool trayExpected = false;
  bool windowManager = false;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TrayController> tray;
  int aboutShown = 0;
};

QTEST_MAIN(TrayControllerTest)
#include "tst_TrayController.moc"
