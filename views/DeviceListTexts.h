#pragma once
// The words of the device list window: its count, the fact it is filtered
// to, the row menu, the forget question and its undo line.
#include <QString>

#include "DeviceFilter.h"

namespace zarvent::views {

// The fact's word, as the summary and the command line use it: "新设备",
// "换地址", "已离线", "IP冲突"; empty for every device.
QString DeviceFactText(DeviceFact fact);

// "共 12 台设备", then ", 显示 3 台" when the filter hides some, then what the
// scan's gone list left out.
QString DeviceCountText(int known, int shown, int goneLeftOut);

// "只显示：已离线" and, for a set of devices, how many of them.
QString DeviceFilterText(const DeviceFilter& filter);

// What forgetting a device asks, naming it by what is known of it.
QString ForgetQuestionText(const QString& who);
// After a forget: "已从设备清单中删除 X" (with the undo button beside it).
QString ForgottenText(const QString& who);

// Loading, and an inventory that cannot be used: the scan goes on.
QString DeviceListLoadingText();
QString DeviceListFailureText(const QString& reason);
QString DeviceListNoInventoryText();

}  // namespace zarvent::views
