#include "TrayController.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QStyle>
#include <QWidget>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <set>

namespace zarvent::app {

namespace {

// The facts and MACs of the devices a notice names and counts. A link full
// of made-up MACs gives tens of thousands: a set keeps them each once.
NoticeTarget TargetOf(const std::vector<texts::NoticeDevice>& devices) {
  NoticeTarget target;
  std::set<probe::MacAddress> seen;
  for (const texts::NoticeDevice& device : devices) {
    if (std::find(target.facts.begin(), target.facts.end(), device.fact) == target.facts.end())
      target.facts.push_back(device.fact);
    for (const probe::MacAddress& mac : device.macs)
      if (seen.insert(mac).second) target.macs.push_back(mac);
  }
  return target;
}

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
  // As with the icon's click, the restore waits until the notice's click is over.
  connect(icon_, &QSystemTrayIcon::messageClicked, this, &TrayController::OpenNoticed,
          Qt::QueuedConnection);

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
  // A notification server may read markup in the text: the callers' words
  // hold none, and DeviceNoticeWords kept the devices' names from being any.
  icon_->showMessage(title, text, QSystemTrayIcon::Information);
  noticed_.reset();
  return true;
}

bool TrayController::NotifyDevices(const std::vector<texts::NoticeDevice>& devices) {
  if (devices.empty()) return false;
  const texts::NoticeWords words = texts::DeviceNoticeWords(devices);
  // Plain text: the wording kept the devices' names from being markup.
  if (!Notify(QString::fromStdString(words.title), QString::fromStdString(words.text)))
    return false;
  noticed_ = TargetOf(devices);
  return true;
}

void TrayController::OpenNoticed() {
  // The window comes back even for a notice that named no devices, or when
  // it was brought back already by other means.
  if (window_ && !window_->isVisible()) Restore();
  if (window_) {
    window_->raise();
    window_->activateWindow();
  }
  if (!noticed_) return;
  const NoticeTarget target = *noticed_;
  emit NoticedDevicesRequested(target);
  // The device list, filtered to target, opens here once it exists; until then
  // only a notice about gone devices alone has a list to show.
  if (target.facts == std::vector{texts::NoticeFact::Gone} && openGoneList_) openGoneList_();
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
