#pragma once
// Judging a scan against what the inventory knew, without the database: the
// changes to report and the rows to write.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Device.h"
#include "MacAddress.h"
#include "ResultRecord.h"
#include "ScanChanges.h"

namespace zarvent::inventory {

// The part of the inventory a scan touches.
struct KnownDevices {
  std::map<probe::MacAddress, Device> byMac;  // of the MACs the scan saw
  std::vector<Device> atCovered;              // last seen at an address the scan covered
  // Beyond those: at an address that held more than a gone list shows, the
  // ones seen longest ago, only counted.
  int atCoveredNotRead = 0;
};

struct Judgement {
  ScanChanges changes;
  std::vector<Device> rows;  // one per MAC seen, as it is to be recorded
};

// The address as the inventory keeps and compares it: the dotted decimal of
// the record's number, whatever notation the scan was typed in.
std::string StoredAddress(const scan::ResultRecord& record);

// The MACs of a record that count as devices: a present record's MACs that
// a single host can hold. Records behind a router carry none.
std::vector<probe::MacAddress> DeviceMacs(const scan::ResultRecord& record);

// The distinct device MACs and addresses of the records, to look up.
std::vector<probe::MacAddress> ScannedMacs(const std::vector<scan::ResultRecord>& records);
std::vector<std::string> CoveredAddresses(const std::vector<scan::ResultRecord>& records);

// Each record's sighting counts at its observedAt, else at now (the time of
// recording). Per device the newest sighting holds, whatever order scans
// record in: an older one recorded late neither moves the device back nor
// takes its name or time. Gone: a device last seen at an address the records
// cover whose MAC none of them holds, unless that address is present without
// a MAC of its own or the device was seen there after this scan looked.
// New devices get rows up to newRoom, in the scan's order, none of them at
// an address that shows made-up MACs (InventoryBounds.h).
Judgement JudgeScan(const std::vector<scan::ResultRecord>& records, const KnownDevices& known,
                    std::int64_t now, int newRoom);

}  // namespace zarvent::inventory
