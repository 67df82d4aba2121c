#pragma once
// The notification-area icon of the main window. Minimising the window hides it
// and its taskbar entry and shows the icon instead; the icon brings the window
// back, and its menu opens the about box, restores the window or ends the program.
// Where the desktop has no notification area the window minimises as usual, so
// it never vanishes beyond reach. While it holds the window, it tells what a
// scan found; a click on that notice brings the window back with those devices.
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "DeviceNoticeTexts.h"
#include "MacAddress.h"

class QMenu;
class QWidget;

namespace zarvent::app {

// What a notice told of: the device list's filter when it is clicked.
struct NoticeTarget {
  std::vector<texts::NoticeFact> facts;  // each once, in the notice's order
  std::vector<probe::MacAddress> macs;   // every device's, each once
  bool operator==(const NoticeTarget&) const = default;
};

class TrayController : public QObject {
  Q_OBJECT

 public:
  // Watches mainWindow (through an event filter; the window needs no changes).
  // showAbout runs the about-window step for the menu's "关于".
  TrayController(QWidget* mainWindow, std::function<void()> showAbout, QObject* parent = nullptr);
  ~TrayController() override;  // removes the icon

  // True once "退出" was chosen: the program then ends without the main
  // window's close steps (no side-file deletion, no restart).
  bool ExitRequested() const { return exitRequested_; }

  bool InTray() const;
  QSystemTrayIcon* TrayIcon() const { return icon_; }
  QMenu* Menu() const { return menu_.get(); }
  // Adds "设备清单" to the menu, before "退出"; showDevices opens the list.
  void AddDevicesEntry(std::function<void()> showDevices);

  // A notification from the icon, only while the window sits in the tray
  // (a window in sight shows it itself); true when it was shown.
  // A click on it only brings the window back.
  bool Notify(const QString& title, const QString& text);
  // The notice of what a scan found (DeviceNoticeWords); none for no devices.
  // A click on it brings the window back and asks for these devices.
  bool NotifyDevices(const std::vector<texts::NoticeDevice>& devices);
  // What the notice on show told of; nothing for a notice of no devices.
  const std::optional<NoticeTarget>& Noticed() const { return noticed_; }

  // Opens the gone devices' list, for a notice about gone devices.
  void SetGoneListOpener(std::function<void()> openGoneList) {
    openGoneList_ = std::move(openGoneList);
  }

 public slots:
  void ShowAbout();  // "关于"
  void Restore();    // "打开", and a left click on the icon
  void Exit();       // "退出"
  // A click on the notice: the window back, raised, and the noticed devices asked for.
  void OpenNoticed();

 signals:
  // Emitted by "退出" just before the event loop is told to end.
  void ExitingWithoutCloseSteps();
  // The notice about these devices was clicked, the window already back.
  void NoticedDevicesRequested(const zarvent::app::NoticeTarget& target);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void IconActivated(QSystemTrayIcon::ActivationReason reason);
  void SendToTray();
  void RemoveIcon();

  QPointer<QWidget> window_;
  std::function<void()> showAbout_;
  std::function<void()> openGoneList_;
  std::optional<NoticeTarget> noticed_;
  QSystemTrayIcon* icon_ = nullptr;
  std::unique_ptr<QMenu> menu_;
  Qt::WindowStates restoreState_ =
      Qt::WindowNoState;  // normal or maximised, as before the minimise
  bool sendPending_ = false;
  bool exitRequested_ = false;
};

}  // namespace zarvent::app
