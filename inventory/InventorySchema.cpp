#include "InventorySchema.h"

#include <sqlite3.h>

#include <array>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Ipv4Address.h"
#include "RangeValidation.h"
#include "SqliteStatement.h"

namespace zarvent::inventory {

namespace {

// Rewrites every stored address that a scan recorded as typed (0x0a.95.0.10,
// 010.095.000.010) to its dotted decimal, the one text a later scan compares
// with. Devices are keyed by MAC alone, so no two rows become one: two MACs
// at one address stay two devices. A text no scan could have typed is left
// as it is rather than lost.
void StoreAddressesAsDottedDecimal(sqlite3* db, const std::string& path) {
  SqliteStatement rows(db, "SELECT mac, address FROM devices", path);
  std::vector<std::pair<std::string, std::string>> rewrites;  // mac bytes, new address
  while (rows.Step()) {
    const std::string stored = rows.Text(1);
    const std::optional<uint32_t> number = scan::ParseIPv4(scan::Trim(stored));
    if (!number) continue;
    std::string dotted = probe::DottedDecimal({*number});
    if (dotted != stored) rewrites.emplace_back(std::string(rows.Blob(0)), std::move(dotted));
  }
  SqliteStatement update(db, "UPDATE devices SET address = ? WHERE mac = ?", path);
  for (const auto& [mac, address] : rewrites) {
    update.Bind(1, address);
    update.BindBlob(2, mac.data(), static_cast<int>(mac.size()));
    update.Step();
    update.Reset();
  }
}

// Step n brings version n-1 to n: its SQL, or its function where SQL alone
// cannot say it. Steps are never changed once released: a new version
// appends one.
struct Step {
  const char* sql = nullptr;
  void (*run)(sqlite3* db, const std::string& path) = nullptr;
};

constexpr std::array<Step, 5> kSteps = {{
    // 1: the devices, keyed by the MAC's six bytes.
    {"CREATE TABLE devices ("
     " mac BLOB PRIMARY KEY CHECK (length(mac) = 6),"
     " address TEXT NOT NULL,"
     " name TEXT NOT NULL DEFAULT '',"
     " name_source INTEGER NOT NULL DEFAULT 0,"
     " vendor TEXT NOT NULL DEFAULT '',"
     " first_seen INTEGER NOT NULL,"
     " last_seen INTEGER NOT NULL) WITHOUT ROWID;"},
    // 2: judging a scan looks devices up by the addresses it covered.
    {"CREATE INDEX devices_by_address ON devices (address, last_seen);"},
    // 3: addresses in dotted decimal only.
    {nullptr, StoreAddressesAsDottedDecimal},
    // 4: each recording finds the passing devices (seen by one scan, never
    // named: InventoryBounds.h) without reading the whole file.
    {"CREATE INDEX devices_passing ON devices (last_seen)"
     " WHERE first_seen = last_seen AND name = '';"},
    // 5: the user's own name and note for a device.
    {"ALTER TABLE devices ADD COLUMN label TEXT NOT NULL DEFAULT '';"
     "ALTER TABLE devices ADD COLUMN note TEXT NOT NULL DEFAULT '';"},
}};

int UserVersion(sqlite3* db, const std::string& path) {
  SqliteStatement version(db, "PRAGMA user_version", path);
  return version.Step() ? static_cast<int>(version.Int(0)) : 0;
}

std::set<std::string> Tables(sqlite3* db, const std::string& path) {
  SqliteStatement tables(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", path);
  std::set<std::string> names;
  while (tables.Step()) names.insert(tables.Text(0));
  return names;
}

// The columns every version up to this one has had; a file without them
// was changed by hand or by something else.
bool HasDeviceColumns(sqlite3* db, int version, const std::string& path) {
  SqliteStatement columns(db, "SELECT name FROM pragma_table_info('devices')", path);
  std::set<std::string> names;
  while (columns.Step()) names.insert(columns.Text(0));
  for (const char* needed :
       {"mac", "address", "name", "name_source", "vendor", "first_seen", "last_seen"})
    if (!names.count(needed)) return false;
  if (version >= 5)
    for (const char* needed : {"label", "note"})
      if (!names.count(needed)) return false;
  return true;
}

void ApplySteps(sqlite3* db, int from, int to, const std::string& path) {
  for (int version = from + 1; version <= to; ++version) {
    const Step& step = kSteps[static_cast<std::size_t>(version - 1)];
    if (step.sql) Execute(db, step.sql, path);
    if (step.run) step.run(db, path);
  }
  Execute(db, ("PRAGMA user_version = " + std::to_string(to)).c_str(), path);
}

}  // namespace

int CurrentSchemaVersion() { return static_cast<int>(kSteps.size()); }

SchemaState InspectSchema(sqlite3* db, const std::string& path) {
  const int version = UserVersion(db, path);
  if (version > CurrentSchemaVersion()) return SchemaState::TooNew;
  if (version == 0) return Tables(db, path).empty() ? SchemaState::Usable : SchemaState::Foreign;
  return HasDeviceColumns(db, version, path) ? SchemaState::Usable : SchemaState::Foreign;
}

SchemaState PrepareSchema(sqlite3* db, const std::string& path) {
  // An up-to-date file, the usual case, needs no write and waits for no one.
  int version = UserVersion(db, path);
  if (version == CurrentSchemaVersion()) return InspectSchema(db, path);

  Execute(db, "BEGIN IMMEDIATE", path);
  try {
    // Another process may have done it meanwhile.
    version = UserVersion(db, path);
    SchemaState state = SchemaState::Usable;
    if (version > CurrentSchemaVersion()) {
      state = SchemaState::TooNew;
    } else if (version == 0 && !Tables(db, path).empty()) {
      state = SchemaState::Foreign;
    } else if (version > 0 && !HasDeviceColumns(db, version, path)) {
      state = SchemaState::Foreign;
    } else {
      ApplySteps(db, version, CurrentSchemaVersion(), path);
    }
    Execute(db, state == SchemaState::Usable ? "COMMIT" : "ROLLBACK", path);
    return state;
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void MigrateTo(sqlite3* db, int version, const std::string& path) {
  ApplySteps(db, UserVersion(db, path), version, path);
}

}  // namespace zarvent::inventory
