#include "RowMenu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <system_error>

#include "WakeOnLan.h"

namespace zarvent::app {

namespace {

void AddCopy(QMenu& menu, const QString& label, const QString& text, const char* name) {
  QAction* action = menu.addAction(label, [text] { QGuiApplication::clipboard()->setText(text); });
  action->setObjectName(QLatin1String(name));
  action->setEnabled(!text.isEmpty());
}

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
  auto menu = std::make_unique<QMenu>(parent);
  menu->setObjectName(QStringLiteral("RowMenu"));
  AddCopy(*menu, QStringLiteral("复制IP地址"), facts.address, "CopyAddress");
  AddCopy(*menu, QStringLiteral("复制MAC地址"), facts.mac, "CopyMac");
  AddCopy(*menu, QStringLiteral("复制计算机名称"), facts.name, "CopyName");
  menu->addSeparator();
  AddCommand(*menu, QString::fromUtf8(kWakeActionText), commands.wake, !facts.mac.isEmpty(),
             "Wake");
  AddCommand(*menu, QStringLiteral("从设备清单中删除"), commands.forget, facts.knownToInventory,
             "Forget");
  menu->addSeparator();
  AddCommand(*menu, QStringLiteral("已离线设备…"), commands.openGoneList, facts.goneListReady,
             "GoneDevices");
  return menu;
}

QString WakeErrorText(const wake::WakeError& error) {
  const QString address = QString::fromStdString(error.Address());
  QString text;
  switch (error.GetKind()) {
    case wake::WakeError::Kind::BadMac:
      text = QStringLiteral("无法唤醒：MAC地址不是一台主机的地址");
      break;
    case wake::WakeError::Kind::BadAddress:
      text = QStringLiteral("无法唤醒：不是有效的IPv4主机地址：") + address;
      break;
    case wake::WakeError::Kind::NoNetwork:
      text = QStringLiteral("无法唤醒：本机没有包含 %1 的局域网，唤醒包只能在同一网段内广播")
                 .arg(address);
      break;
    case wake::WakeError::Kind::SendFailed:
      text = QStringLiteral("无法发送唤醒包到 %1 所在的网段").arg(address);
      break;
  }
  if (error.SystemErrno() != 0)
    text += QStringLiteral("：") +
            QString::fromStdString(std::generic_category().message(error.SystemErrno()));
  return text;
}

QString WakeSentText(const QString& mac, const QString& address) {
  return QStringLiteral("已向 %1 发送唤醒包（广播到 %2 所在的网段，UDP端口9）").arg(mac, address);
}

}  // namespace zarvent::app
