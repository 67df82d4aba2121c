#include "DeviceTexts.h"

#include <QDateTime>
#include <QTimeZone>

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
  QString text = QStringLiteral("新设备 %1").arg(changes.NewCount());
  if (const int moved = changes.MovedCount(); moved > 0)
    text += QStringLiteral(" · 换地址 %1").arg(moved);
  text += QStringLiteral(" · 已离线 %1").arg(changes.GoneCount());
  if (const std::string bounds = texts::InventoryBoundsText(changes); !bounds.empty())
    text += QStringLiteral(" · ") + QString::fromStdString(bounds);
  return text;
}

QString NewDevicesNotificationTitle() { return QStringLiteral("发现新设备"); }

QString NewDevicesNotificationText(int newCount) {
  return QStringLiteral("本次检测发现 %1 台从未见过的设备").arg(newCount);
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
