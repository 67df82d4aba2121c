#pragma once
// The devices seen by earlier scans, keyed by MAC (DHCP moves addresses), in
// a SQLite file that the window and the command line may write at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Device.h"
#include "DeviceLabel.h"
#include "InventoryError.h"
#include "InventorySchema.h"
#include "Ipv4Address.h"
#include "MacAddress.h"
#include "ResultRecord.h"
#include "ScanChanges.h"

namespace zarvent::inventory {

// A damaged file found at opening or later, moved aside and replaced.
struct InventoryDamage {
  std::string movedTo;
  std::size_t carried = 0;  // devices read from it into the new file
};

class DeviceInventory {
 public:
  // $XDG_STATE_HOME/zarvent/devices.db, else ~/.local/state/zarvent/devices.db.
  static std::string DefaultPath();

  // Opens or creates the file (folder 0700, file 0600). A file that is not a
  // usable inventory is moved aside, never deleted, and a new one made;
  // MovedAside() then says where it went. Throws InventoryError.
  // A damaged file, found now or by any later call, goes the same way, and
  // what still reads of it is carried into the new one: Damage() says so,
  // and that call then answers from the new file.
  explicit DeviceInventory(std::string path);
  ~DeviceInventory();
  DeviceInventory(const DeviceInventory&) = delete;
  DeviceInventory& operator=(const DeviceInventory&) = delete;

  const std::string& Path() const { return path_; }
  const std::optional<std::string>& MovedAside() const { return movedAside_; }
  const std::optional<InventoryDamage>& Damage() const { return damage_; }

  // The changes of a completed scan's records recorded at time now (Unix
  // seconds; the time of a record without its own observedAt), without
  // writing.
  ScanChanges Judge(const std::vector<scan::ResultRecord>& records, std::int64_t now) const;
  // Judges and records in one write transaction, so two processes recording
  // at once neither lose nor double a row.
  ScanChanges Record(const std::vector<scan::ResultRecord>& records, std::int64_t now);

  // Every device, by MAC.
  std::vector<Device> Devices();
  std::optional<Device> FindByMac(const probe::MacAddress& mac);
  // The device last seen at the address (the latest when several were).
  std::optional<Device> FindByAddress(probe::Ipv4Address address);
  // False when the MAC was not known.
  bool Forget(const probe::MacAddress& mac);
  // Sets the user's name and note of a known device (empty: none), in one
  // write transaction, so the window and the command line editing at once
  // lose no edit: the last one stands whole. False when the MAC is not
  // known. Throws LabelRefused (DeviceLabel.h), writing nothing, for a
  // label and note that CheckLabel refuses.
  bool SetLabel(const probe::MacAddress& mac, const std::string& label, const std::string& note);
  // Puts a device back as it was (an undo of Forget). False, writing
  // nothing, when a device of that MAC is there already: what a scan
  // recorded meanwhile is newer.
  bool Restore(const Device& device);

 private:
  SchemaState Open();
  void Close();
  void ReplaceBadFile();
  void ReplaceDamagedFile();
  void CarryOver(const std::vector<Device>& devices);
  void RequireOpen() const;
  // Runs call; damage it meets replaces the file once, and call runs again.
  template <typename Call>
  auto Repairing(Call&& call);
  ScanChanges RecordOnce(const std::vector<scan::ResultRecord>& records, std::int64_t now);

  std::string path_;
  std::string openPath_;  // path_ with the links on the way resolved
  std::optional<std::string> movedAside_;
  std::optional<InventoryDamage> damage_;
  sqlite3* db_ = nullptr;
};

}  // namespace zarvent::inventory
