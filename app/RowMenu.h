#pragma once
// The result list's context menu for one row: copy its address, MAC or name,
// wake its device (Wake-on-LAN) where its MAC is known, name or forget the
// device, and open the device list, whole or of the gone devices.
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace zarvent::wake {
class WakeError;
}

namespace zarvent::app {

inline constexpr char kWakeActionText[] = "唤醒 (Wake-on-LAN)";

struct RowMenuFacts {
  QString address;
  QString mac;                    // as shown, "00-1A-2B-3C-4D-5E"; empty: none known
  QString name;                   // empty: none
  bool knownToInventory = false;  // forget makes sense
  bool goneListReady = false;     // a scan has been judged
};

struct RowMenuCommands {
  std::function<void()> wake;
  std::function<void()> forget;
  std::function<void()> nameDevice;  // the user's name and note
  std::function<void()> openGoneList;
  std::function<void()> openDeviceList;
};

// Copying puts the text on the clipboard; the rest run the commands.
std::unique_ptr<QMenu> NewRowMenu(const RowMenuFacts& facts, const RowMenuCommands& commands,
                                  QWidget* parent);

// Why a magic packet was not sent, plain text.
QString WakeErrorText(const wake::WakeError& error);
QString WakeSentText(const QString& mac, const QString& address);

}  // namespace zarvent::app
