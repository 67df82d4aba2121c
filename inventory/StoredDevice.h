#pragma once
// A row read back from the inventory file is as hostile as a packet: written
// by an earlier version that let format characters through, or edited by
// hand. It passes the checks a scan's facts pass before anything shows it.
#include <optional>

#include "Device.h"

namespace zarvent::inventory {

// The device as a scan could have recorded it: a name that does not show
// what it holds (IsShownName) or is longer than any name a scan takes is no
// name; a vendor that is not printable UTF-8 within the registry's bound is
// unknown, its invisible characters taken out; a label and note that
// CheckLabel refuses are none. Nothing when the address is neither dotted
// decimal nor empty with both times 0 (a device named before any scan saw
// it), or the MAC is not six bytes: such a row is no device a
// scan recorded, and nothing could be said of it or sent to it.
std::optional<Device> CheckedDevice(Device stored);

}  // namespace zarvent::inventory
