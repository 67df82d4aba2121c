#pragma once
// What the inventory's bounds against a hostile link left out of a scan, in
// the same words in the window and on the command line.
#include <string>

#include "ScanChanges.h"

namespace zarvent::texts {

// "该网络有设备以大量不同的MAC应答ARP（本次检测见到 2032 个MAC）", then how
// many new devices went unrecorded; empty when the scan showed neither.
std::string InventoryBoundsText(const inventory::ScanChanges& changes);

// "另有 N 台已离线设备未列出".
std::string GoneLeftOutText(int count);
// "另有 N 台新设备或换地址的设备未列出".
std::string ChangesLeftOutText(int count);

}  // namespace zarvent::texts
