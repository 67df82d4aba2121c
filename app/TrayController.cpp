#include "TrayController.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QStyle>
#include <QWidget>
#include <QWindowStateChangeEvent>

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
      PopupMenu1(std::make_unique<QMenu>()) {
  TrayIconData = new QSystemTrayIcon(this);
  TrayIconData->setToolTip(QStringLiteral("托盘程序"));

  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* n1 = PopupMenu1->addAction(QStringLiteral("关于"), this, &TrayController::N1Click);
  QAction* n2 = PopupMenu1->addAction(QStringLiteral("打开"), this, &TrayController::N2Click);
  QAction* n3 = PopupMenu1->addAction(QStringLiteral("退出"), this, &TrayController::N3Click);
  n1->setObjectName(QStringLiteral("N1"));
  n2->setObjectName(QStringLiteral("N2"));
  n3->setObjectName(QStringLiteral("N3"));
  // The tray shows the menu at the pointer on a right click, whichever kind of
  // notification area the desktop has.
  TrayIconData->setContextMenu(PopupMenu1.get());
  connect(TrayIconData, &QSystemTrayIcon::activated, this, &TrayController::WMTrayIcon);

  if (window_) window_->installEventFilter(this);
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &TrayController::RemoveIcon);
}

TrayController::~TrayController() {
  RemoveIcon();
  if (window_) window_->removeEventFilter(this);
}

bool TrayController::inTray() const { return TrayIconData->isVisible(); }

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
    } else if (event->type() == QEvent::Show && inTray()) {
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
  TrayIconData->setIcon(icon);
  TrayIconData->show();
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

void TrayController::RemoveIcon() { TrayIconData->hide(); }

void TrayController::WMTrayIcon(QSystemTrayIcon::ActivationReason reason) {
  // Trigger is the plain left click; the right click's menu is shown by the
  // icon itself. Double and middle clicks do nothing. The restore removes the
  // icon, whose window is still handling this click: it waits until that is over.
  if (reason == QSystemTrayIcon::Trigger && inTray())
    QMetaObject::invokeMethod(this, &TrayController::Restore, Qt::QueuedConnection);
}

void TrayController::N1Click() {
  if (showAbout_) showAbout_();
}

void TrayController::N2Click() { Restore(); }

void TrayController::N3Click() {
  RemoveIcon();
  exitRequested_ = true;
  emit exitWithoutCloseSteps();
  // exit(), not quit(): quit() would first close every window, and the main
  // window's close runs steps (side-file deletion, restart) that this path skips.
  QCoreApplication::exit(0);
}
