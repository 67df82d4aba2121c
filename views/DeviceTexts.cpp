#include "DeviceTexts.h"

#include <QDateTime>
#include <QTimeZone>
#include <system_error>

#include "HostLookup.h"
#include "ScanTexts.h"

namespace zarvent::views {

QString LocalTimeText(std::int64_t unixSeconds) {
  return QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::systemTimeZone())
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DeviceHistoryText(const inventory::DeviceHistory& history) {
  if (history.isNew) return QString::fromUtf8(kNewDeviceText);
  if (!history.previousAddress) return {};
  return QStringLiteral("设备已换地址：此前在 %1，最后一次在那里见到：%2")
      .arg(QString::fromStdString(*history.previousAddress), LocalTimeText(history.previousSeen));
}

QString ChangesSummaryText(const inventory::ScanChanges& changes) {
  QString text = QStringLiteral("新设备 %1").arg(changes.NewCount());
  if (const int moved = changes.MovedCount(); moved > 0)
    text += QStringLiteral(" · 换地址 %1").arg(moved);
  return text + QStringLiteral(" · 已离线 %1").arg(changes.GoneCount());
}

QString NewDevicesNotificationTitle() { return QStringLiteral("发现新设备"); }

QString NewDevicesNotificationText(int newCount) {
  return QStringLiteral("本次检测发现 %1 台从未见过的设备").arg(newCount);
}

exporting::Grid GoneDeviceRows(const std::vector<inventory::Device>& gone) {
  exporting::Grid rows;
  rows.reserve(gone.size() + 1);
  rows.push_back({"序号", "计算机名称", "Mac地址", "厂商", "最后IP地址", "最后见到"});
  for (const inventory::Device& device : gone) {
    const std::string vendor = scan::VendorText(device.mac, device.vendor);
    rows.push_back({std::to_string(rows.size()),
                    device.name.empty() ? scan::kNoneText : device.name,
                    probe::FormatMac(device.mac), vendor, device.address,
                    LocalTimeText(device.lastSeen).toStdString()});
  }
  return rows;
}

namespace {

QString KindText(inventory::InventoryError::Kind kind) {
  using Kind = inventory::InventoryError::Kind;
  switch (kind) {
    case Kind::Unreadable:
      return QStringLiteral("设备记录文件无法读取");
    case Kind::Unwritable:
      return QStringLiteral("设备记录文件或其文件夹不可写（只读或没有权限）");
    case Kind::Full:
      return QStringLiteral("磁盘已满，设备记录无法写入");
    case Kind::Corrupt:
      return QStringLiteral("设备记录文件已损坏，且无法移到一旁");
    case Kind::Locked:
      return QStringLiteral("设备记录文件被另一个程序长时间占用");
    case Kind::TooNew:
      return QStringLiteral("设备记录文件由更新版本的程序创建");
    case Kind::Other:
      break;
  }
  return QStringLiteral("设备记录无法使用");
}

const QString kResultsStayShown = QStringLiteral("本次检测结果照常显示，但没有记入设备清单。");

}  // namespace

QString InventoryErrorText(const inventory::InventoryError& error) {
  QString text = KindText(error.GetKind()) + QStringLiteral("：\n") +
                 QString::fromLocal8Bit(error.Path().c_str());
  if (error.SystemErrno() != 0)
    text += QStringLiteral("\n") +
            QString::fromStdString(std::generic_category().message(error.SystemErrno()));
  return text + QStringLiteral("\n") + kResultsStayShown;
}

QString InventoryFailureText(const QString& reason) {
  return QStringLiteral("设备记录无法使用：") + reason + QStringLiteral("\n") + kResultsStayShown;
}

QString InventoryMovedAsideText(const std::string& movedTo) {
  return QStringLiteral("设备记录文件已损坏，已移到：\n") +
         QString::fromLocal8Bit(movedTo.c_str()) +
         QStringLiteral("\n并新建了设备清单；旧文件没有删除。");
}

}  // namespace zarvent::views
