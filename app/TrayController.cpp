#include "TrayController.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QStyle>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace zarvent::app {

namespace {

// The window's own states that a restore brings back.
Qt::WindowStates RestorableStates(Qt::WindowStates states) {
  return states & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

}  // namespace

TrayController::TrayController(QWidget* mainWindow, std::function<void()> showAbout,
                               QObject* parent)
    : QObject(parent),
      window_(mainWindow),
      showAbout_(std::move(showAbout)),
      menu_(std::make_unique<QMenu>()) {
  icon_ = new QSystemTrayIcon(this);
  icon_->setToolTip(QStringLiteral("托盘程序"));

  menu_->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* aboutItem = menu_->addAction(QStringLiteral("关于"), this, &TrayController::ShowAbout);
  QAction* openItem = menu_->addAction(QStringLiteral("打开"), this, &TrayController::Restore);
  QAction* exitItem = menu_->addAction(QStringLiteral("退出"), this, &TrayController::Exit);
  aboutItem->setObjectName(QStringLiteral("N1"));
  openItem->setObjectName(QStringLiteral("N2"));
  exitItem->setObjectName(QStringLiteral("N3"));
  // The tray shows the menu at the pointer on a right click, whichever kind of
  // notification area the desktop has.
  icon_->setContextMenu(menu_.get());
  connect(icon_, &QSystemTrayIcon::activated, this, &TrayController::IconActivated);

  if (window_) window_->installEventFilter(this);
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &TrayController::RemoveIcon);
}

TrayController::~TrayController() {
  RemoveIcon();
  if (window_) window_->removeEventFilter(this);
}

void TrayController::AddDevicesEntry(std::function<void()> showDevices) {
  auto* item = new QAction(QStringLiteral("设备清单"), menu_.get());
  item->setObjectName(QStringLiteral("DeviceList"));
  connect(item, &QAction::triggered, this, [this, showDevices = std::move(showDevices)] {
    // The list is the main window's: out of the tray with it first.
    if (InTray()) Restore();
    if (showDevices) showDevices();
  });
  const QList<QAction*> items = menu_->actions();
  menu_->insertAction(items.isEmpty() ? nullptr : items.back(), item);
}

bool TrayController::InTray() const { return icon_->isVisible(); }

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    if (event->type() == QEvent::WindowStateChange) {
      const auto* change = static_cast<QWindowStateChangeEvent*>(event);
      const bool minimised = window_->windowState().testFlag(Qt::WindowMinimized);
      const bool wasMinimised = change->oldState().testFlag(Qt::WindowMinimized);
      // Without a notification area the window minimises as usual, so it stays
      // reachable from the taskbar.
      if (minimised && !wasMinimised && !exitRequested_ &&
          QSystemTrayIcon::isSystemTrayAvailable()) {
        restoreState_ = RestorableStates(change->oldState());
        // Hiding from inside the state change would fight the window system's
        // own handling of the minimise; do it once that is over.
        if (!sendPending_) {
          sendPending_ = true;
          QMetaObject::invokeMethod(this, &TrayController::SendToTray, Qt::QueuedConnection);
        }
      }
    } else if (event->type() == QEvent::Show && InTray()) {
      // Shown by other means (another instance's request, a dialog): the icon
      // exists only while the window is hidden.
      RemoveIcon();
    }
  }
  return QObject::eventFilter(watched, event);
}

void TrayController::SendToTray() {
  sendPending_ = false;
  if (!window_ || !window_->isMinimized() || !window_->isVisible()) return;
  // Hiding a top-level window withdraws it, which takes its taskbar entry away too.
  window_->hide();
  QIcon icon = window_->windowIcon();
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  icon_->setIcon(icon);
  icon_->show();
}

void TrayController::Restore() {
  if (!window_) return;
  // Leaving the minimised state first, so the window comes back as it was
  // before: normal or maximised.
  window_->setWindowState(restoreState_);
  window_->show();
  window_->raise();
  window_->activateWindow();
  RemoveIcon();
}

void TrayController::RemoveIcon() { icon_->hide(); }

bool TrayController::Notify(const QString& title, const QString& text) {
  if (!InTray()) return false;
  // The notification server draws title and text; neither holds outside text.
  icon_->showMessage(title, text, QSystemTrayIcon::Information);
  return true;
}

void TrayController::IconActivated(QSystemTrayIcon::ActivationReason reason) {
  // Trigger is the plain left click; the right click's menu is shown by the
  // icon itself. Double and middle clicks do nothing. The restore removes the
  // icon, whose window is still handling this click: it waits until that is over.
  if (reason == QSystemTrayIcon::Trigger && InTray())
    QMetaObject::invokeMethod(this, &TrayController::Restore, Qt::QueuedConnection);
}

void TrayController::ShowAbout() {
  if (showAbout_) showAbout_();
}

void TrayController::Exit() {
  RemoveIcon();
  exitRequested_ = true;
  emit ExitingWithoutCloseSteps();
  // exit(), not quit(): quit() would first close every window, and the main
  // window's close runs steps (side-file deletion, restart) that this path skips.
  QCoreApplication::exit(0);
}

}  // namespace zarvent::app
