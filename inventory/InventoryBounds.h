#pragma once
// The inventory's bounds against a hostile link: a device answering ARP from
// ever new MACs must not grow the file, the gone list or a scan's output
// without end. The numbers, and the judgement of a scan that shows more MACs
// than real devices do.
#include <cstdint>
#include <vector>

#include "ChangeJudgement.h"
#include "Device.h"
#include "ResultRecord.h"

namespace zarvent::inventory {

// A real address shows one MAC, two in a conflict, a few for a host with
// several interfaces on the link or a router's proxy ARP; more than four is
// a device that makes them up.
inline constexpr int kMaxMacsPerAddress = 4;

// New devices one scan may add. A real link rarely holds a thousand devices
// (a flat /22 full to the last address), and a larger one is recorded over a
// few scans; a device inventing MACs adds at most this many rows (about
// 100 KB of file) per scan.
inline constexpr int kMaxNewDevicesPerScan = 1024;

// Devices the inventory holds at most: about 7 MB of file (100 000 made
// 10.8 MB), and a judgement that reads only the covered addresses' rows
// stays quick. Sixty-odd times a large office's devices. Past it, the
// passing devices (below) make room, oldest first; a full inventory of
// devices that came back or were named records no new one.
inline constexpr int kMaxDevices = 65536;

// A passing device, seen by one scan only and never named (by the network
// or by the user: no label, no note), is dropped once
// it has not been seen for this long: a visitor's phone or a MAC that a
// hostile device made up, nothing to remember after a month.
inline constexpr std::int64_t kPassingRetentionSeconds = 30 * 24 * 3600;

// Addresses with a new MAC where a passing device is gone now: from this
// many in one scan on, a range answers ARP from fresh MACs, and those
// addresses' new devices are not recorded (they would be gone next scan).
// A LAN's own turnover (a visitor's phone leaves, another comes) is a few
// addresses a scan.
inline constexpr int kMinChurnedAddresses = 32;

// Gone devices a scan lists (the rest are only counted): what a person reads
// through, and what the window's list fills without a pause (75 ms).
inline constexpr int kMaxGoneListed = 1000;

bool IsPassing(const Device& device);

// What a scan showed of MACs made up.
struct MacFlood {
  int macsSeen = 0;  // distinct device MACs of the scan
  // By record: the record's new MACs are not recorded (more than
  // kMaxMacsPerAddress, or an address of a churning range).
  std::vector<bool> floodedRecords;
  bool Any() const;
};

MacFlood FindMacFlood(const std::vector<scan::ResultRecord>& records, const KnownDevices& known);

// Keeps the kMaxGoneListed gone devices most worth a look (those seen more
// than once or named first, then the latest seen); returns how many it
// left out.
int BoundGoneList(std::vector<Device>& gone);

}  // namespace zarvent::inventory
