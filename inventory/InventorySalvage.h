#pragma once
// Reading what still reads of a damaged inventory. SQLite stops a walk
// through a table at the first damaged page, not at its end: the rows past
// the damage are sought again by their keys, and what the address index
// still holds fills in for rows that are lost.
#include <cstdint>
#include <functional>
#include <string>

#include "SqliteStatement.h"

namespace zarvent::inventory {

// What the address index holds of a device: its key, address and last sighting.
struct IndexEntry {
  std::string mac;  // the six bytes
  std::string address;
  std::int64_t lastSeen = 0;
};

// Every row of the devices table that reads, each once, by row; then, by
// entry, the index entries of devices whose rows did not read. selectFrom is
// "SELECT <columns> FROM devices", the MAC first. Keys around a damaged page
// are sought from the keys the index names and by stepping through the key
// space; a table or index that does not read at all gives nothing. Never
// throws for the file's damage.
void ReadWhatReads(sqlite3* db, const std::string& selectFrom,
                   const std::function<void(const SqliteStatement& row)>& row,
                   const std::function<void(const IndexEntry& entry)>& entry,
                   const std::string& path);

}  // namespace zarvent::inventory
