// The main window's notification-area icon, on a real X display: with a
// notification area (ZARVENT_TRAY_EXPECTED=1) and without one (=0).

#include "TrayController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

using zarvent::app::NoticeTarget;
using zarvent::app::TrayController;
using zarvent::texts::NoticeDevice;
using zarvent::texts::NoticeFact;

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

QWidget* TopLevelOfClass(const char* className) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (QByteArray(w->metaObject()->className()) == className) return w;
  return nullptr;
}

QWidget* IconWidget() { return TopLevelOfClass("QSystemTrayIconSys"); }

// Qt's own balloon: the notice where the desktop has no notification server.
QWidget* ShownBalloon() {
  QWidget* balloon = TopLevelOfClass("QBalloonTip");
  return balloon && balloon->isVisible() ? balloon : nullptr;
}

NoticeDevice Noticed(NoticeFact fact, const char* address, const char* name,
                     std::vector<zarvent::probe::MacAddress> macs) {
  NoticeDevice device;
  device.fact = fact;
  device.address = address;
  device.networkName = name;
  device.macs = std::move(macs);
  return device;
}

constexpr zarvent::probe::MacAddress kMacA{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01};
constexpr zarvent::probe::MacAddress kMacB{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x02};
constexpr zarvent::probe::MacAddress kMacC{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x03};

}  // namespace

Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(std::vector<NoticeDevice>)
Q_DECLARE_METATYPE(NoticeTarget)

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
    goneListsOpened = 0;
    tray->SetGoneListOpener([this] { ++goneListsOpened; });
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
    const QString title = QStringLiteral("新设备 1");
    const QString text = QStringLiteral("新设备 nas.lan（10.0.0.9）");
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

  // A click on the notice of a scan brings the window back and asks for the
  // devices it told of: their facts and every MAC, a conflict's both. Only a
  // notice about gone devices alone opens the gone list.
  void noticeClickAsksForItsDevices_data() {
    QTest::addColumn<std::vector<NoticeDevice>>("devices");
    QTest::addColumn<NoticeTarget>("target");
    QTest::addColumn<int>("goneLists");
    QTest::newRow("new devices") << std::vector{Noticed(NoticeFact::New, "10.0.0.1", "a.lan",
                                                        {kMacA}),
                                                Noticed(NoticeFact::New, "10.0.0.2", "", {kMacB})}
                                 << NoticeTarget{{NoticeFact::New}, {kMacA, kMacB}} << 0;
    QTest::newRow("a conflict and a new device")
        << std::vector{Noticed(NoticeFact::Conflict, "10.0.0.3", "", {kMacA, kMacB}),
                       Noticed(NoticeFact::New, "10.0.0.4", "", {kMacC})}
        << NoticeTarget{{NoticeFact::Conflict, NoticeFact::New}, {kMacA, kMacB, kMacC}} << 0;
    QTest::newRow("gone devices") << std::vector{Noticed(NoticeFact::Gone, "10.0.0.5", "old.lan",
                                                         {kMacC})}
                                  << NoticeTarget{{NoticeFact::Gone}, {kMacC}} << 1;
    QTest::newRow("gone and new devices")
        << std::vector{Noticed(NoticeFact::New, "10.0.0.6", "", {kMacA}),
                       Noticed(NoticeFact::Gone, "10.0.0.6", "", {kMacA})}
        << NoticeTarget{{NoticeFact::New, NoticeFact::Gone}, {kMacA}} << 0;
  }

  void noticeClickAsksForItsDevices() {
    QFETCH(std::vector<NoticeDevice>, devices);
    QFETCH(NoticeTarget, target);
    QFETCH(int, goneLists);
    QVERIFY2(!tray->NotifyDevices(devices), "a window in sight shows them itself");
    Minimise(*window, windowManager);
    QTRY_VERIFY(window->isMinimized() || tray->InTray());
    Settle();
    if (!trayExpected) {
      QVERIFY(!tray->NotifyDevices(devices));
      return;
    }
    QVERIFY(!tray->NotifyDevices({}));
    QVERIFY(tray->NotifyDevices(devices));
    QVERIFY(tray->Noticed().has_value());
    QCOMPARE(*tray->Noticed(), target);

    QSignalSpy asked(tray.get(), &TrayController::NoticedDevicesRequested);
    emit tray->TrayIcon()->messageClicked();
    Settle();
    QVERIFY(!tray->InTray());
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY(!window->isMinimized());
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).value<NoticeTarget>(), target);
    QCOMPARE(goneListsOpened, goneLists);
  }

  // Qt's own balloon on a desktop without a notification server: it shows the
  // names as plain text, and a click on it is the notice's click.
  void balloonShowsNamesPlainAndItsClickOpens() {
    if (!trayExpected) QSKIP("the display has no notification area");
    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    QVERIFY(QTest::qWaitForWindowExposed(IconWidget()));
    QVERIFY(
        tray->NotifyDevices({Noticed(NoticeFact::New, "10.0.0.7", "<b>boss</b>&amp;", {kMacA})}));
    QWidget* balloon = nullptr;
    QTRY_VERIFY((balloon = ShownBalloon()) != nullptr);
    QStringList shown;
    for (QLabel* label : balloon->findChildren<QLabel*>())
      if (!label->text().isEmpty()) shown << label->text();
    QVERIFY2(shown.contains(QStringLiteral("新设备 ＜b＞boss＜/b＞＆amp;（10.0.0.7）")),
             qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY(shown.contains(QStringLiteral("新设备 1")));

    QSignalSpy asked(tray.get(), &TrayController::NoticedDevicesRequested);
    QVERIFY(QTest::qWaitForWindowExposed(balloon));
    QTest::mouseClick(balloon, Qt::LeftButton, {}, balloon->rect().center());
    Settle();
    QTRY_COMPARE(asked.count(), 1);
    QVERIFY(window->isVisible());
    QVERIFY(!tray->InTray());
  }

  // The window back by other means while the notice still shows: its click
  // still asks for the devices, and leaves the window as it is.
  void noticeClickWithTheWindowBack() {
    if (!trayExpected) QSKIP("the display has no notification area");
    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    QVERIFY(tray->NotifyDevices({Noticed(NoticeFact::New, "10.0.0.9", "", {kMacB})}));
    tray->Restore();
    Settle();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QSize size = window->size();
    QSignalSpy asked(tray.get(), &TrayController::NoticedDevicesRequested);
    emit tray->TrayIcon()->messageClicked();
    Settle();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).value<NoticeTarget>(), (NoticeTarget{{NoticeFact::New}, {kMacB}}));
    QVERIFY(window->isVisible());
    QCOMPARE(window->size(), size);
    QVERIFY(!tray->InTray());
  }

  // A notice that names no devices (Notify): its click brings the window back only.
  void plainNoticeClickOnlyRestores() {
    if (!trayExpected) QSKIP("the display has no notification area");
    Minimise(*window, windowManager);
    QTRY_VERIFY(tray->InTray());
    QVERIFY(tray->NotifyDevices({Noticed(NoticeFact::Gone, "10.0.0.8", "", {kMacA})}));
    QVERIFY(tray->Notify(QStringLiteral("标题"), QStringLiteral("正文")));
    QVERIFY(!tray->Noticed());
    QSignalSpy asked(tray.get(), &TrayController::NoticedDevicesRequested);
    emit tray->TrayIcon()->messageClicked();
    Settle();
    QVERIFY(window->isVisible());
    QCOMPARE(asked.count(), 0);
    QCOMPARE(goneListsOpened, 0);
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
  int goneListsOpened = 0;
};

QTEST_MAIN(TrayControllerTest)
#include "tst_TrayController.moc"
