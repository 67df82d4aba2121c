#include "InventorySalvage.h"

#include <array>
#include <map>
#include <optional>
#include <set>

namespace zarvent::inventory {

namespace {

// Keys are the MAC's six bytes: as a number, they order as SQLite orders
// the blobs.
using Key = std::uint64_t;
constexpr Key kLastKey = (Key{1} << 48) - 1;
// Enough to step over thousands of damaged pages (about 100 seeks each),
// few enough that a file damaged everywhere is given up in seconds.
constexpr int kSeekBudget = 200000;

std::optional<Key> KeyOf(std::string_view mac) {
  if (mac.size() != 6) return std::nullopt;
  Key key = 0;
  for (const char byte : mac) key = key << 8 | static_cast<std::uint8_t>(byte);
  return key;
}

std::array<unsigned char, 6> BytesOf(Key key) {
  std::array<unsigned char, 6> bytes{};
  for (int i = 5; i >= 0; --i, key >>= 8) bytes[static_cast<std::size_t>(i)] = key & 0xFF;
  return bytes;
}

void BindKey(SqliteStatement& statement, int index, Key key) {
  const auto bytes = BytesOf(key);
  statement.BindBlob(index, bytes.data(), static_cast<int>(bytes.size()));
}

// Walks of the table from a key up or down, each row handed on once.
class RowWalk {
 public:
  RowWalk(sqlite3* db, const std::string& selectFrom, const std::string& path,
          const std::function<void(const SqliteStatement&)>& row)
      : up_(db, (selectFrom + " WHERE mac >= ? ORDER BY mac").c_str(), path),
        down_(db, (selectFrom + " WHERE mac >= ? AND mac < ? ORDER BY mac DESC").c_str(), path),
        row_(row) {}

  // Whether a walk up from key reads at least its first step.
  bool Reads(Key key) {
    --budget_;
    up_.Reset();
    BindKey(up_, 1, key);
    return Step(up_) != Stepped::Damaged;
  }

  // Walks up from key until the table's end, damage, or a row already read.
  // Returns the key where damage stopped it.
  std::optional<Key> Up(Key key) {
    --budget_;
    up_.Reset();
    BindKey(up_, 1, key);
    Key next = key;
    while (true) {
      const Stepped stepped = Step(up_);
      if (stepped == Stepped::Damaged) return next;
      if (stepped == Stepped::End) return std::nullopt;
      const std::optional<Key> read = KeyOf(up_.Blob(0));
      // A key below where the walk stands: a page damaged beyond SQLite's
      // own checks.
      if (!read || *read < next) continue;
      if (!Take(*read, up_) || *read == kLastKey) return std::nullopt;
      next = *read + 1;
    }
  }

  // Walks down from before end to key: a walk up never reaches the entry
  // a damaged page hangs under in the page above.
  void Down(Key key, Key end) {
    --budget_;
    down_.Reset();
    BindKey(down_, 1, key);
    BindKey(down_, 2, end);
    while (Step(down_) == Stepped::Row)
      if (const std::optional<Key> read = KeyOf(down_.Blob(0)); !read || !Take(*read, down_))
        return;
  }

  bool OutOfBudget() const { return budget_ <= 0; }
  bool WasRead(Key key) const { return read_.count(key) > 0; }

 private:
  enum class Stepped { Row, End, Damaged };

  static Stepped Step(SqliteStatement& statement) {
    try {
      return statement.Step() ? Stepped::Row : Stepped::End;
    } catch (const InventoryError&) {
      return Stepped::Damaged;
    }
  }

  // False when the row was read before.
  bool Take(Key key, const SqliteStatement& statement) {
    if (!read_.insert(key).second) return false;
    row_(statement);
    return true;
  }

  SqliteStatement up_;
  SqliteStatement down_;
  const std::function<void(const SqliteStatement&)>& row_;
  std::set<Key> read_;
  int budget_ = kSeekBudget;
};

// The first key after a damaged one that a walk reads from, if the steps
// find one: doubling steps past the damage, halving ones back to its end.
std::optional<Key> PastDamage(RowWalk& walk, Key damaged) {
  Key bad = damaged, good = 0;
  for (Key step = 1;; step *= 2) {
    if (walk.OutOfBudget() || step > kLastKey - damaged) return std::nullopt;
    if (walk.Reads(damaged + step)) {
      good = damaged + step;
      break;
    }
    bad = damaged + step;
  }
  while (good - bad > 1 && !walk.OutOfBudget()) {
    const Key middle = bad + (good - bad) / 2;
    if (walk.Reads(middle))
      good = middle;
    else
      bad = middle;
  }
  return good;
}

// The address index from both ends, each walk up to the first entry that
// does not read.
std::map<Key, IndexEntry> ReadIndex(sqlite3* db, const std::string& path) {
  std::map<Key, IndexEntry> entries;
  for (const char* order : {"ASC", "DESC"}) {
    try {
      SqliteStatement walk(db,
                           (std::string("SELECT mac, address, last_seen FROM devices INDEXED BY "
                                        "devices_by_address ORDER BY address ") +
                            order + ", last_seen " + order)
                               .c_str(),
                           path);
      while (walk.Step())
        if (const std::optional<Key> key = KeyOf(walk.Blob(0)))
          entries.emplace(*key, IndexEntry{std::string(walk.Blob(0)), walk.Text(1), walk.Int(2)});
    } catch (const InventoryError&) {
      // Damage, or no such index.
    }
  }
  return entries;
}

}  // namespace

void ReadWhatReads(sqlite3* db, const std::string& selectFrom,
                   const std::function<void(const SqliteStatement& row)>& row,
                   const std::function<void(const IndexEntry& entry)>& entry,
                   const std::string& path) {
  const std::map<Key, IndexEntry> index = ReadIndex(db, path);
  try {
    RowWalk walk(db, selectFrom, path, row);
    // Up through the key space, stepping over each damaged stretch found.
    for (std::optional<Key> damaged = walk.Up(0); damaged && !walk.OutOfBudget();) {
      const std::optional<Key> next = PastDamage(walk, *damaged);
      if (!next) break;
      walk.Down(*damaged, *next);
      damaged = walk.Up(*next);
    }
    // Steps through the key space miss what lies between two damaged
    // stretches far apart: the keys the index names lead there.
    for (const auto& [key, unused] : index) {
      if (walk.OutOfBudget()) break;
      if (walk.WasRead(key)) continue;
      if (walk.Reads(key))
        walk.Up(key);
      else
        walk.Down(key, key + 1);
    }
    for (const auto& [key, indexed] : index)
      if (!walk.WasRead(key)) entry(indexed);
  } catch (const InventoryError&) {
    // No devices table that reads: what the index holds is all there is.
    for (const auto& [key, indexed] : index) entry(indexed);
  }
}

}  // namespace zarvent::inventory
