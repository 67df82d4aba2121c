#pragma once
// What the inventory knows of a scanned row's device, as its tooltips say it:
// the name it was known by (with where the name came from) and its maker. The
// name is from outside: these are plain text, for a plain tooltip.
#include <QString>

#include "Device.h"

namespace zarvent::app {

// "设备清单中的名称：nas.office.lan（名称来源：DNS/hosts）"; empty when the
// inventory knows no name.
QString KnownNameLine(const inventory::Device& known);

// The user's name for the device ("我的命名：…"); empty when none.
QString LabelLine(const inventory::Device& known);

// A moved device's lines under the move: its known name and its maker, each
// only when the inventory has it (when it was last seen, the move says).
QString MovedDeviceLines(const inventory::Device& known);

// A gone device's lines over the row of the address it was last seen at:
// "已离线：此前在此地址的设备 00-11-22-33-44-03，最后见到：…", then the user's
// name for it, its known name and its maker.
QString GoneDeviceLines(const inventory::Device& gone);

}  // namespace zarvent::app
