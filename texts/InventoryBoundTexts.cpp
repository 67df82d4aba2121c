/*
 * Words what a scan's limits left out, as plain sentences built from counts.
 */
#include "InventoryBoundTexts.h"

namespace zarvent::texts {

std::string InventoryBoundsText(const inventory::ScanChanges& changes) {
  std::string text;
  if (changes.floodMacs > 0)
    text = "该网络有设备以大量不同的MAC应答ARP（本次检测见到 " + std::to_string(changes.floodMacs) +
           " 个MAC）";
  // The separator depends on the first note: with floodMacs 0 and unrecordedNew 4, this one stands
  // alone.
  if (changes.unrecordedNew > 0)
    text += (text.empty() ? "" : "；") + std::to_string(changes.unrecordedNew) +
            " 台新设备未记入设备清单";
  return text;
}

std::string GoneLeftOutText(int count) {
  return "另有 " + std::to_string(count) + " 台已离线设备未列出";
}

std::string ChangesLeftOutText(int count) {
  return "另有 " + std::to_string(count) + " 台新设备或换地址的设备未列出";
}

}  // namespace zarvent::texts
