#include "DeviceTexts.h"

#include <QDateTime>
#include <QTimeZone>

#include "ChangeSummaryTexts.h"
#include "HostLookup.h"
#include "InventoryBoundTexts.h"
#include "InventoryFailureTexts.h"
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
  return QString::fromStdString(texts::JoinedSummary(texts::ChangeSummaryParts(changes, 0)));
}

QString GoneCountText(int listed, int leftOut) {
  QString text = QStringLiteral("已离线 %1 台设备").arg(listed + leftOut);
  if (leftOut > 0)
    text += QStringLiteral("，") + QString::fromStdString(texts::GoneLeftOutText(leftOut));
  return text;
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

QString InventoryErrorText(const inventory::InventoryError& error) {
  return QString::fromStdString(texts::InventoryErrorText(error) + "\n" +
                                texts::ResultsNotRecordedText());
}

QString InventoryFailureText(const QString& reason) {
  return QStringLiteral("设备记录无法使用：") + reason + QStringLiteral("\n") +
         QString::fromStdString(texts::ResultsNotRecordedText());
}

QString InventoryMovedAsideText(const std::string& movedTo) {
  return QString::fromStdString(texts::InventoryMovedAsideText(movedTo));
}

QString InventoryDamagedText(const std::string& movedTo, std::size_t carried) {
  return QString::fromStdString(texts::InventoryDamagedText(movedTo, carried));
}

}  // namespace zarvent::views
