#pragma once
// Records as a scan stores them, written the short way tests want them.
#include <optional>
#include <string>

#include "HostLookup.h"
#include "RangeValidation.h"
#include "ResultRecord.h"
#include "ResultStore.h"

namespace zarvent::testing {

// mac as FormatMac writes it; any other text (empty, "无") is no MAC.
inline scan::ResultRecord HostRecord(std::string address, bool answered, std::string name = {},
                                     const std::string& mac = {}, std::string vendor = {},
                                     std::optional<double> rttMs = {}) {
  scan::ResultRecord record;
  // The number the scan gives with the text, in any notation the window takes.
  record.ip = {scan::ParseIPv4(address).value_or(0)};
  record.address = std::move(address);
  record.presence = answered ? scan::Presence::Answered : scan::Presence::Unreachable;
  record.name = std::move(name);
  if (!record.name.empty()) record.nameSource = scan::NameSource::Resolver;
  if (const std::optional<probe::MacAddress> parsed = probe::ParseMac(mac))
    record.macs.push_back({*parsed, std::move(vendor)});
  record.rttMs = rttMs;
  return record;
}

inline const scan::ResultRecord& AddHost(scan::ResultStore& store, std::string address,
                                         bool answered, std::string name = {},
                                         const std::string& mac = {}, std::string vendor = {},
                                         std::optional<double> rttMs = {}) {
  return store.Add(
      HostRecord(std::move(address), answered, std::move(name), mac, std::move(vendor), rttMs));
}

}  // namespace zarvent::testing
