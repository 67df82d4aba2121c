/*
 * Builds the context menu of one row from plain facts and callbacks, so it needs neither the list
 * nor the store. Every entry is always present; one that cannot apply is greyed out instead of
 * left out. The texts shown after a wake attempt are made here too.
 */
#include "RowMenu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "InventoryFailureTexts.h"
#include "WakeOnLan.h"

namespace zarvent::app {

namespace {

// The text is captured by value, since the action can fire long after the facts passed to
// NewRowMenu are gone.
void AddCopy(QMenu& menu, const QString& label, const QString& text, const char* name) {
  QAction* action = menu.addAction(label, [text] { QGuiApplication::clipboard()->setText(text); });
  action->setObjectName(QLatin1String(name));
  action->setEnabled(!text.isEmpty());
}

// An entry is enabled only if the facts allow it and a command was supplied. With a MAC but an
// empty wake function, the wake entry stays grey.
void AddCommand(QMenu& menu, const QString& label, const std::function<void()>& command,
                bool enabled, const char* name) {
  QAction* action = menu.addAction(label, [command] {
    if (command) command();
  });
  action->setObjectName(QLatin1String(name));
  action->setEnabled(enabled && command);
}

}  // namespace

std::unique_ptr<QMenu> NewRowMenu(const RowMenuFacts& facts, const RowMenuCommands& commands,
                                  QWidget* parent) {
  // The caller owns the menu through the returned pointer although it also has a parent, so it
  // must let go of it before that parent is destroyed.
  auto menu = std::make_unique<QMenu>(parent);
  menu->setObjectName(QStringLiteral("RowMenu"));
  AddCopy(*menu, QStringLiteral("复制IP地址"), facts.address, "CopyAddress");
  AddCopy(*menu, QStringLiteral("复制MAC地址"), facts.mac, "CopyMac");
  AddCopy(*menu, QStringLiteral("复制计算机名称"), facts.name, "CopyName");
  menu->addSeparator();
  AddCommand(*menu, QString::fromUtf8(kWakeActionText), commands.wake, !facts.mac.isEmpty(),
             "Wake");
  AddCommand(*menu, QStringLiteral("命名设备…"), commands.nameDevice, facts.knownToInventory,
             "NameDevice");
  AddCommand(*menu, QStringLiteral("从设备清单中删除"), commands.forget, facts.knownToInventory,
             "Forget");
  menu->addSeparator();
  AddCommand(*menu, QStringLiteral("设备清单…"), commands.openDeviceList, true, "DeviceList");
  AddCommand(*menu, QStringLiteral("已离线设备…"), commands.openGoneList, facts.goneListReady,
             "GoneDevices");
  return menu;
}

QString WakeErrorText(const wake::WakeError& error) {
  return QString::fromStdString(texts::WakeErrorText(error));
}

QString WakeSentText(const QString& mac, const QString& address) {
  return QStringLiteral("已向 %1 发送唤醒包（广播到 %2 所在的网段，UDP端口9）").arg(mac, address);
}

}  // namespace zarvent::app
