/*
 * Words inventory facts as QString for the windows. Text from the texts library arrives as
 * std::string and is converted here, so callers handle only Qt strings. The functions keep no
 * state and can be called in any order.
 */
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

// isNew wins over a previous address, and previousSeen is read only when previousAddress is set.
// Both values go through one arg() call, so a "%2" inside the first would not be replaced by the
// second.
QString DeviceHistoryText(const inventory::DeviceHistory& history) {
  if (history.isNew) return QString::fromUtf8(kNewDeviceText);
  if (!history.previousAddress) return {};
  return QStringLiteral("设备已换地址：此前在 %1，最后一次在那里见到：%2")
      .arg(QString::fromStdString(*history.previousAddress), LocalTimeText(history.previousSeen));
}

QString ChangesSummaryText(const inventory::ScanChanges& changes) {
  return QString::fromStdString(texts::JoinedSummary(texts::ChangeSummaryParts(changes, 0)));
}

QString InventoryErrorText(const inventory::InventoryError& error) {
  return QString::fromStdString(texts::InventoryErrorText(error) + "\n" +
                                texts::ResultsNotRecordedText());
}

// The reason goes in front of the same closing line that InventoryErrorText ends with.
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
