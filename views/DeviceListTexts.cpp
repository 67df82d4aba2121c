/*
 * Builds the device list window's Chinese texts from counts, a filter or a device's name, leaving
 * out the parts that do not apply, so that an empty result tells the window to hide the label.
 */
#include "DeviceListTexts.h"

#include "InventoryBoundTexts.h"

namespace zarvent::views {

QString DeviceFactText(DeviceFact fact) {
  switch (fact) {
    case DeviceFact::New:
      return QStringLiteral("新设备");
    case DeviceFact::Moved:
      return QStringLiteral("换地址");
    case DeviceFact::Gone:
      return QStringLiteral("已离线");
    case DeviceFact::Conflict:
      return QStringLiteral("IP冲突");
    case DeviceFact::All:
      break;
  }
  // Reached for All, which names no restriction.
  return {};
}

// With 12 known, 3 shown and none left out this gives "共 12 台设备，显示 3 台"; with 12 shown the second
// part is dropped.
QString DeviceCountText(int known, int shown, int goneLeftOut) {
  QString text = QStringLiteral("共 %1 台设备").arg(known);
  if (shown != known) text += QStringLiteral("，显示 %1 台").arg(shown);
  if (goneLeftOut > 0)
    text += QStringLiteral("，") + QString::fromStdString(texts::GoneLeftOutText(goneLeftOut));
  return text;
}

// Gone with two MACs gives "只显示：已离线，指定的 2 台设备". The typed text is not part of the filter and is
// not mentioned.
QString DeviceFilterText(const DeviceFilter& filter) {
  QString text = DeviceFactText(filter.fact);
  if (!filter.macs.empty()) {
    const QString devices = QStringLiteral("指定的 %1 台设备").arg(filter.macs.size());
    text = text.isEmpty() ? devices : text + QStringLiteral("，") + devices;
  }
  return text.isEmpty() ? QString() : QStringLiteral("只显示：") + text;
}

QString ForgetQuestionText(const QString& who) {
  return QStringLiteral("从设备清单中删除 %1？\n它的首次见到时间和名称将不再保留。").arg(who);
}

QString ForgottenText(const QString& who) {
  return QStringLiteral("已从设备清单中删除 %1").arg(who);
}

QString DeviceListLoadingText() { return QStringLiteral("正在读取设备清单…"); }

QString DeviceListFailureText(const QString& reason) {
  return QStringLiteral("设备清单无法读取：") + reason +
         QStringLiteral("\n检测照常进行，结果照常显示。");
}

QString DeviceListNoInventoryText() { return QStringLiteral("没有设备清单文件。"); }

}  // namespace zarvent::views
