#pragma once
// The devices seen by earlier scans, keyed by MAC (DHCP moves addresses), in
// a SQLite file that the window and the command line may write at once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Device.h"
#include "InventoryError.h"
#include "InventorySchema.h"
#include "Ipv4Address.h"
#include "MacAddress.h"
#include "ResultRecord.h"
#include "ScanChanges.h"

namespace zarvent::inventory {

class DeviceInventory {
 public:
  // $XDG_STATE_HOME/zarvent/devices.db, else ~/.local/state/zarvent/devices.db.
  static std::string DefaultPath();

  // Opens or creates the file (folder 0700, file 0600). A file that is not a
  // usable inventory is moved aside, never deleted, and a new one made;
  // MovedAside() then says where it went. Throws InventoryError.
  explicit DeviceInventory(std::string path);
  ~DeviceInventory();
  DeviceInventory(const DeviceInventory&) = delete;
  DeviceInventory& operator=(const DeviceInventory&) = delete;

  const std::string& Path() const { return path_; }
  const std::optional<std::string>& MovedAside() const { return movedAside_; }

  // The changes of a completed scan's records recorded at time now (Unix
  // seconds; the time of a record without its own observedAt), without
  // writing.
  ScanChanges Judge(const std::vector<scan::ResultRecord>& records, std::int64_t now) const;
  // Judges and records in one write transaction, so two processes recording
  // at once neither lose nor double a row.
  ScanChanges Record(const std::vector<scan::ResultRecord>& records, std::int64_t now);

  // Every device, by MAC.
  std::vector<Device> Devices() const;
  std::optional<Device> FindByMac(const probe::MacAddress& mac) const;
  // The device last seen at the address (the latest when several were).
  std::optional<Device> FindByAddress(probe::Ipv4Address address) const;
  // False when the MAC was not known.
  bool Forget(const probe::MacAddress& mac);

 private:
  SchemaState Open();
  void Close();
  void ReplaceBadFile();
  void RequireOpen() const;
  ScanChanges RecordOnce(const std::vector<scan::ResultRecord>& records, std::int64_t now);

  std::string path_;
  std::optional<std::string> movedAside_;
  sqlite3* db_ = nullptr;
};

}  // namespace zarvent::inventory
