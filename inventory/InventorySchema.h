#pragma once
// The inventory's tables and their versions: each version is a step from the
// one before, applied in order, so a file of any earlier version is brought
// up to date and keeps its rows.
#include <string>

struct sqlite3;

namespace zarvent::inventory {

// The version this program writes (PRAGMA user_version).
int CurrentSchemaVersion();

// What an opened file is to this program.
enum class SchemaState {
  Usable,   // ours, at this version or brought up to it
  Foreign,  // not an inventory: tables of something else, or ours changed beyond use
  TooNew,   // an inventory of a later program: left as it is
};

// What the file is, read without writing a byte: a file that is not ours
// must reach the place it is moved aside as it was.
SchemaState InspectSchema(sqlite3* db, const std::string& path);

// Checks the file again under the write lock and applies the missing steps
// in that one transaction. Throws InventoryError on a failure to read or
// write.
SchemaState PrepareSchema(sqlite3* db, const std::string& path);

// Applies the steps up to version only, for tests of the steps.
void MigrateTo(sqlite3* db, int version, const std::string& path);

}  // namespace zarvent::inventory
