#pragma once
// Why the device inventory could not be used and why a wake packet was not
// sent, in the same words in the window and on the command line.
#include <cstddef>
#include <string>

#include "InventoryError.h"
#include "WakeOnLan.h"

namespace zarvent::texts {

// "设备记录文件或其文件夹不可写（只读或没有权限）：\n/path\n没有权限": the
// kind, the file, and the system's reason where there is one.
std::string InventoryErrorText(const inventory::InventoryError& error);
// Follows a failure of the inventory after a scan: the results stand.
std::string ResultsNotRecordedText();
// A file that was not a usable inventory was moved to movedTo; a new one was made.
std::string InventoryMovedAsideText(const std::string& movedTo);
// A damaged inventory was moved to movedTo; the carried devices that still
// read went into the new one.
std::string InventoryDamagedText(const std::string& movedTo, std::size_t carried);

// "无法唤醒：…" (for a network without a broadcast to use: which network,
// and why; for an interface: which, and what is wrong with it; for no
// network at all: those refused, and why), or that the send failed, with
// the system's reason.
std::string WakeErrorText(const wake::WakeError& error);

}  // namespace zarvent::texts
