#pragma once
// The tray's notice after a scan: which devices it found new or in an address
// conflict, named so that the user knows them without opening the window.
// Plain data in and out; the tray shows the words and keeps the devices'
// MACs for the click.
#include <map>
#include <string>
#include <vector>

#include "MacAddress.h"
#include "ResultRecord.h"
#include "ScanChanges.h"

namespace zarvent::texts {

// What a notice tells of a device. Gone is there for a notice about devices
// that left; the scan's notice tells of new devices and conflicts.
enum class NoticeFact { New, Conflict, Gone };

// One line of a notice. The names come from outside (the user, the network,
// the vendor registry): the wording checks them itself.
struct NoticeDevice {
  NoticeFact fact = NoticeFact::New;
  std::string label;                    // the user's own name for it; empty: none
  std::string networkName;              // the name the network gave; empty: none
  std::string vendor;                   // the maker of its MAC; empty: unknown
  std::string address;                  // dotted decimal
  std::vector<probe::MacAddress> macs;  // a conflict's address has two or more
  bool operator==(const NoticeDevice&) const = default;
};

struct NoticeWords {
  std::string title;
  std::string text;
  bool operator==(const NoticeWords&) const = default;
};

// At most this many devices are named; the rest are counted ("等 K 台").
inline constexpr int kMaxNoticedNamed = 5;
// A name longer than this many characters is cut short with "…".
inline constexpr int kMaxNoticedNameLength = 40;

// The user's names of devices, by MAC (Device::label).
using DeviceLabels = std::map<probe::MacAddress, std::string>;

// The devices a scan's notice tells of: every address in conflict, then every
// new device, each once, in the scan's order. records and changes.hosts are
// the scan's records and what the inventory judged of each, in one order. A
// device's label is that of the first of its MACs that labels names.
// The user's names of the devices the inventory knew before this scan.
DeviceLabels KnownLabels(const inventory::ScanChanges& changes);

std::vector<NoticeDevice> NoticedDevices(const std::vector<scan::ResultRecord>& records,
                                         const inventory::ScanChanges& changes,
                                         const DeviceLabels& labels = {});

// The notice's title ("新设备 2 · IP冲突 1") and text: one line per device,
// "新设备 财务打印机（192.168.1.21）", the user's name first, else the
// network's, else the vendor, else the address alone; after five, "等 K 台"
// for the K left. A name with an invisible or control character is refused
// as names are, and the next one is taken; the characters a notification
// server reads as markup (< > &) are shown as their full-width forms, so that
// a name never becomes markup nor is shown as entities. Empty for no devices.
NoticeWords DeviceNoticeWords(const std::vector<NoticeDevice>& devices);

// The name a notice gives a device (the rules above); empty when it has none.
std::string NoticedName(const NoticeDevice& device);

}  // namespace zarvent::texts
