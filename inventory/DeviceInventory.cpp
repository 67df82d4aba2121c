#include "DeviceInventory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "ChangeJudgement.h"
#include "DeviceLabel.h"
#include "InventoryBounds.h"
#include "InventoryFile.h"
#include "InventorySalvage.h"
#include "InventorySchema.h"
#include "SqliteStatement.h"
#include "StoredDevice.h"

namespace zarvent::inventory {

namespace {

// Long enough for the other program's write of one scan, short enough that
// a stuck holder does not stall a scan's results for long.
constexpr int kBusyTimeoutMs = 10000;

constexpr char kColumns[] =
    "mac, address, name, name_source, vendor, first_seen, last_seen, label, note";
// The same of a file from before the user's names (a damaged file salvaged
// before its steps ran).
constexpr char kColumnsBeforeLabels[] =
    "mac, address, name, name_source, vendor, first_seen, last_seen, '', ''";

// Nothing for a row no scan could have recorded (CheckedDevice).
std::optional<Device> DeviceOf(const SqliteStatement& row) {
  Device device;
  const std::string_view mac = row.Blob(0);
  if (mac.size() != device.mac.size()) return std::nullopt;
  for (std::size_t i = 0; i < mac.size(); ++i) device.mac[i] = static_cast<uint8_t>(mac[i]);
  device.address = row.Text(1);
  device.name = row.Text(2);
  // A value no version wrote means no name source.
  const std::int64_t source = row.Int(3);
  if (source >= 0 && source <= static_cast<int>(scan::NameSource::Mdns) && !device.name.empty())
    device.nameSource = static_cast<scan::NameSource>(source);
  device.vendor = row.Text(4);
  device.firstSeen = row.Int(5);
  device.lastSeen = row.Int(6);
  device.label = row.Text(7);
  device.note = row.Text(8);
  return CheckedDevice(std::move(device));
}

std::string Select(const char* where) {
  return std::string("SELECT ") + kColumns + " FROM devices " + where;
}

bool HasLabelColumns(sqlite3* db) {
  sqlite3_stmt* probe = nullptr;
  const bool has = sqlite3_prepare_v2(db, "SELECT label, note FROM devices LIMIT 0", -1, &probe,
                                      nullptr) == SQLITE_OK;
  sqlite3_finalize(probe);
  return has;
}

void BindDevice(SqliteStatement& insert, const Device& row) {
  insert.BindBlob(1, row.mac.data(), static_cast<int>(row.mac.size()));
  insert.Bind(2, row.address);
  insert.Bind(3, row.name);
  insert.Bind(4, static_cast<std::int64_t>(row.nameSource));
  insert.Bind(5, row.vendor);
  insert.Bind(6, row.firstSeen);
  insert.Bind(7, row.lastSeen);
  insert.Bind(8, row.label);
  insert.Bind(9, row.note);
}

constexpr char kInsert[] =
    "INSERT INTO devices (mac, address, name, name_source, vendor, first_seen, last_seen, label,"
    " note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (mac) DO NOTHING";

// A transaction that rolls back unless committed.
class Transaction {
 public:
  Transaction(sqlite3* db, const char* begin, const std::string& path) : db_(db), path_(path) {
    Execute(db_, begin, path_);
  }
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    Execute(db_, "COMMIT", path_);
    done_ = true;
  }

 private:
  sqlite3* db_;
  const std::string& path_;
  bool done_ = false;
};

// Seen by one scan only, never named (InventoryBounds.h); the schema's
// devices_passing index (on the first two terms) serves it.
constexpr char kPassing[] = "first_seen = last_seen AND name = '' AND label = '' AND note = ''";

KnownDevices LoadKnown(sqlite3* db, const std::string& path,
                       const std::vector<scan::ResultRecord>& records) {
  KnownDevices known;
  SqliteStatement byMac(db, Select("WHERE mac = ?").c_str(), path);
  for (const probe::MacAddress& mac : ScannedMacs(records)) {
    byMac.BindBlob(1, mac.data(), static_cast<int>(mac.size()));
    if (byMac.Step())
      if (std::optional<Device> device = DeviceOf(byMac)) known.byMac.emplace(mac, *device);
    byMac.Reset();
  }
  // An address that a device inventing MACs held in an earlier version's
  // file may have thousands of rows: those most worth a look in a gone list
  // (seen more than once or named, then the latest) are read, the rest
  // counted. A real address has held a few devices.
  SqliteStatement atAddress(
      db,
      Select((std::string("WHERE address = ? ORDER BY (") + kPassing + "), last_seen DESC LIMIT ?")
                 .c_str())
          .c_str(),
      path);
  SqliteStatement countAt(db, "SELECT count(*) FROM devices WHERE address = ?", path);
  constexpr std::int64_t kReadAtAddress = 64;
  for (const std::string& address : CoveredAddresses(records)) {
    atAddress.Bind(1, address);
    atAddress.Bind(2, kReadAtAddress);
    std::int64_t read = 0;
    for (; atAddress.Step(); ++read)
      if (std::optional<Device> device = DeviceOf(atAddress))
        known.atCovered.push_back(std::move(*device));
    atAddress.Reset();
    if (read < kReadAtAddress) continue;
    countAt.Bind(1, address);
    if (countAt.Step()) known.atCoveredNotRead += static_cast<int>(countAt.Int(0) - read);
    countAt.Reset();
  }
  return known;
}

// Damage as SQLite finds it in a file that is a database: a file that is
// none at all (no header) is not an inventory and has nothing to carry.
bool IsDamage(const InventoryError& error) {
  return error.GetKind() == InventoryError::Kind::Corrupt &&
         (error.SqliteCode() & 0xFF) == SQLITE_CORRUPT;
}

// What still reads of the file at openPath. The connection reads only, and
// as the file's last one it takes its log and shared memory files with it
// when it closes: nothing of them goes aside. Rows first; the address index
// gives the address and last sighting of devices whose rows are lost.
std::vector<Device> SalvageDevices(const std::string& openPath, const std::string& path) {
  std::vector<Device> devices;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(openPath.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                      nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    ReadWhatReads(
        db,
        std::string("SELECT ") + (HasLabelColumns(db) ? kColumns : kColumnsBeforeLabels) +
            " FROM devices ",
        [&](const SqliteStatement& row) {
          if (std::optional<Device> device = DeviceOf(row)) devices.push_back(std::move(*device));
        },
        [&](const IndexEntry& entry) {
          Device device;
          for (std::size_t i = 0; i < entry.mac.size() && i < device.mac.size(); ++i)
            device.mac[i] = static_cast<uint8_t>(entry.mac[i]);
          device.address = entry.address;
          device.firstSeen = device.lastSeen = entry.lastSeen;
          if (std::optional<Device> checked = CheckedDevice(std::move(device)))
            devices.push_back(std::move(*checked));
        },
        path);
  }
  sqlite3_close_v2(db);
  return devices;
}

std::int64_t CountOf(sqlite3* db, const std::string& path, const char* sql) {
  SqliteStatement count(db, sql, path);
  return count.Step() ? count.Int(0) : 0;
}

// How many new devices this scan may add: kMaxNewDevicesPerScan, fewer when
// the inventory is nearly full and its passing devices (but those the scan
// saw again) cannot make the room.
int NewDeviceRoom(sqlite3* db, const std::string& path, const KnownDevices& known) {
  const std::int64_t count = CountOf(db, path, "SELECT count(*) FROM devices");
  if (count + kMaxNewDevicesPerScan <= kMaxDevices) return kMaxNewDevicesPerScan;
  std::int64_t passing =
      CountOf(db, path, (std::string("SELECT count(*) FROM devices WHERE ") + kPassing).c_str());
  for (const auto& [mac, device] : known.byMac)
    if (IsPassing(device)) --passing;
  return static_cast<int>(
      std::clamp<std::int64_t>(kMaxDevices - count + passing, 0, kMaxNewDevicesPerScan));
}

// Passing devices not seen for the retention.
void DropPassedDevices(sqlite3* db, const std::string& path, std::int64_t now) {
  SqliteStatement drop(
      db, (std::string("DELETE FROM devices WHERE ") + kPassing + " AND last_seen < ?").c_str(),
      path);
  drop.Bind(1, now - kPassingRetentionSeconds);
  drop.Step();
}

// Past kMaxDevices, the passing devices seen longest ago go; how many went.
int DropBeyondBound(sqlite3* db, const std::string& path) {
  const std::int64_t excess = CountOf(db, path, "SELECT count(*) FROM devices") - kMaxDevices;
  if (excess <= 0) return 0;
  SqliteStatement drop(db,
                       (std::string("DELETE FROM devices WHERE mac IN (SELECT mac FROM devices"
                                    " WHERE ") +
                        kPassing + " ORDER BY last_seen, mac LIMIT ?)")
                           .c_str(),
                       path);
  drop.Bind(1, excess);
  drop.Step();
  return sqlite3_changes(db);
}

}  // namespace

template <typename Call>
auto DeviceInventory::Repairing(Call&& call) {
  RequireOpen();
  try {
    return call();
  } catch (const InventoryError& e) {
    // Damage found only now, past the checks at opening: the file goes
    // aside like one found bad at opening, and this call answers from the
    // new one.
    if (!IsDamage(e) || damage_) throw;
  }
  ReplaceDamagedFile();
  return call();
}

std::string DeviceInventory::DefaultPath() {
  // The base directory specification: a relative XDG_STATE_HOME is invalid
  // and ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/zarvent/devices.db";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/state/zarvent/devices.db";
}

DeviceInventory::DeviceInventory(std::string path) : path_(std::move(path)) {
  SchemaState state = SchemaState::Foreign;
  bool damaged = false;
  try {
    state = Open();
  } catch (const InventoryError& e) {
    Close();
    if (e.GetKind() != InventoryError::Kind::Corrupt) throw;
    damaged = IsDamage(e);
  }
  if (state == SchemaState::TooNew) {
    Close();
    throw InventoryError(InventoryError::Kind::TooNew, path_);
  }
  if (damaged)
    ReplaceDamagedFile();
  else if (state == SchemaState::Foreign)
    ReplaceBadFile();
}

DeviceInventory::~DeviceInventory() { Close(); }

SchemaState DeviceInventory::Open() {
  openPath_ = PrepareInventoryFile(path_);
  const int code =
      sqlite3_open_v2(openPath_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (code != SQLITE_OK) {
    InventoryError error = ErrorOf(db_, code, path_);
    Close();
    throw error;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (const SchemaState state = InspectSchema(db_, path_); state != SchemaState::Usable)
    return state;
  // The window and the command line read and write at once: WAL lets
  // readers go on beside a writer; NORMAL is durable enough for a record
  // the next scan would rebuild.
  Execute(db_, "PRAGMA journal_mode = WAL", path_);
  Execute(db_, "PRAGMA synchronous = NORMAL", path_);
  return PrepareSchema(db_, path_);
}

void DeviceInventory::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void DeviceInventory::ReplaceBadFile() {
  Close();
  movedAside_ = MoveAside(path_, std::time(nullptr));
  if (Open() != SchemaState::Usable) {
    Close();
    throw InventoryError(InventoryError::Kind::Corrupt, path_);
  }
}

void DeviceInventory::ReplaceDamagedFile() {
  Close();
  const std::vector<Device> carried = SalvageDevices(openPath_, path_);
  movedAside_ = MoveAside(path_, std::time(nullptr));
  damage_ = InventoryDamage{*movedAside_, 0};
  if (Open() != SchemaState::Usable) {
    Close();
    throw InventoryError(InventoryError::Kind::Corrupt, path_);
  }
  CarryOver(carried);
  damage_->carried = carried.size();
}

void DeviceInventory::CarryOver(const std::vector<Device>& devices) {
  // Another program may have begun the new file meanwhile: what it wrote
  // is newer than anything read from the damaged one.
  Transaction write(db_, "BEGIN IMMEDIATE", path_);
  SqliteStatement insert(db_, kInsert, path_);
  for (const Device& row : devices) {
    BindDevice(insert, row);
    insert.Step();
    insert.Reset();
  }
  write.Commit();
}

void DeviceInventory::RequireOpen() const {
  if (!db_) throw InventoryError(InventoryError::Kind::Corrupt, path_);
}

ScanChanges DeviceInventory::Judge(const std::vector<scan::ResultRecord>& records,
                                   std::int64_t now) const {
  RequireOpen();
  Transaction snapshot(db_, "BEGIN", path_);
  const KnownDevices known = LoadKnown(db_, path_, records);
  return JudgeScan(records, known, now, NewDeviceRoom(db_, path_, known)).changes;
}

ScanChanges DeviceInventory::Record(const std::vector<scan::ResultRecord>& records,
                                    std::int64_t now) {
  return Repairing([&] { return RecordOnce(records, now); });
}

ScanChanges DeviceInventory::RecordOnce(const std::vector<scan::ResultRecord>& records,
                                        std::int64_t now) {
  // The write lock from the start: judging reads what the other program
  // may be writing, so the two must not interleave.
  Transaction write(db_, "BEGIN IMMEDIATE", path_);
  const KnownDevices known = LoadKnown(db_, path_, records);
  Judgement judgement = JudgeScan(records, known, now, NewDeviceRoom(db_, path_, known));
  SqliteStatement upsert(
      db_,
      "INSERT INTO devices (mac, address, name, name_source, vendor, first_seen, last_seen)"
      " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (mac) DO UPDATE SET address = excluded.address,"
      " name = excluded.name, name_source = excluded.name_source, vendor = excluded.vendor,"
      " first_seen = excluded.first_seen, last_seen = excluded.last_seen",
      path_);
  for (const Device& row : judgement.rows) {
    upsert.BindBlob(1, row.mac.data(), static_cast<int>(row.mac.size()));
    upsert.Bind(2, row.address);
    upsert.Bind(3, row.name);
    upsert.Bind(4, static_cast<std::int64_t>(row.nameSource));
    upsert.Bind(5, row.vendor);
    upsert.Bind(6, row.firstSeen);
    upsert.Bind(7, row.lastSeen);
    upsert.Step();
    upsert.Reset();
  }
  // After the rows: a passing device this scan saw again is known, not new.
  DropPassedDevices(db_, path_, now);
  const int dropped = DropBeyondBound(db_, path_);
  write.Commit();
  // A file that an earlier version let grow gives its space back, once: a
  // bounded inventory drops only a scan's worth at a time. Best effort: a
  // reader holding the file leaves it as large as it was.
  if (dropped > kMaxDevices / 4) sqlite3_exec(db_, "VACUUM", nullptr, nullptr, nullptr);
  return std::move(judgement.changes);
}

std::vector<Device> DeviceInventory::Devices() {
  return Repairing([&] {
    SqliteStatement all(db_, Select("ORDER BY mac").c_str(), path_);
    std::vector<Device> devices;
    while (all.Step())
      if (std::optional<Device> device = DeviceOf(all)) devices.push_back(std::move(*device));
    return devices;
  });
}

std::optional<Device> DeviceInventory::FindByMac(const probe::MacAddress& mac) {
  return Repairing([&]() -> std::optional<Device> {
    SqliteStatement find(db_, Select("WHERE mac = ?").c_str(), path_);
    find.BindBlob(1, mac.data(), static_cast<int>(mac.size()));
    if (!find.Step()) return std::nullopt;
    return DeviceOf(find);
  });
}

std::optional<Device> DeviceInventory::FindByAddress(probe::Ipv4Address address) {
  return Repairing([&]() -> std::optional<Device> {
    SqliteStatement find(db_, Select("WHERE address = ? ORDER BY last_seen DESC").c_str(), path_);
    find.Bind(1, DottedDecimal(address));
    while (find.Step())
      if (std::optional<Device> device = DeviceOf(find)) return device;
    return std::nullopt;
  });
}

bool DeviceInventory::Forget(const probe::MacAddress& mac) {
  return Repairing([&] {
    SqliteStatement forget(db_, "DELETE FROM devices WHERE mac = ?", path_);
    forget.BindBlob(1, mac.data(), static_cast<int>(mac.size()));
    forget.Step();
    return sqlite3_changes(db_) > 0;
  });
}

}  // namespace zarvent::inventory

namespace zarvent::inventory {

bool DeviceInventory::SetLabel(const probe::MacAddress& mac, const std::string& label,
                               const std::string& note) {
  if (const std::optional<LabelProblem> problem = CheckLabel(label, note))
    throw LabelRefused(*problem);
  return Repairing([&] {
    // The write lock from the start, as recording takes it: two editors at
    // once each write whole, one after the other.
    Transaction write(db_, "BEGIN IMMEDIATE", path_);
    SqliteStatement update(db_, "UPDATE devices SET label = ?, note = ? WHERE mac = ?", path_);
    update.Bind(1, label);
    update.Bind(2, note);
    update.BindBlob(3, mac.data(), static_cast<int>(mac.size()));
    update.Step();
    const bool known = sqlite3_changes(db_) > 0;
    write.Commit();
    return known;
  });
}

bool DeviceInventory::Restore(const Device& device) {
  return Repairing([&] {
    Transaction write(db_, "BEGIN IMMEDIATE", path_);
    SqliteStatement insert(db_, kInsert, path_);
    BindDevice(insert, device);
    insert.Step();
    const bool inserted = sqlite3_changes(db_) > 0;
    write.Commit();
    return inserted;
  });
}

}  // namespace zarvent::inventory
