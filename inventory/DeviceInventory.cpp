#include "DeviceInventory.h"

#include <cstdlib>

namespace zarvent::inventory {

std::string DeviceInventory::DefaultPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/zarvent/devices.db";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/state/zarvent/devices.db";
}

DeviceInventory::DeviceInventory(std::string path) : path_(std::move(path)) {}
DeviceInventory::~DeviceInventory() = default;

ScanChanges DeviceInventory::Judge(const std::vector<scan::ResultRecord>& records,
                                   std::int64_t) const {
  ScanChanges changes;
  changes.hosts.resize(records.size());
  return changes;
}

ScanChanges DeviceInventory::Record(const std::vector<scan::ResultRecord>& records,
                                    std::int64_t now) {
  return Judge(records, now);
}

std::vector<Device> DeviceInventory::Devices() const { return {}; }
std::optional<Device> DeviceInventory::FindByMac(const probe::MacAddress&) const {
  return std::nullopt;
}
std::optional<Device> DeviceInventory::FindByAddress(const std::string&) const {
  return std::nullopt;
}
bool DeviceInventory::Forget(const probe::MacAddress&) { return false; }

}  // namespace zarvent::inventory
