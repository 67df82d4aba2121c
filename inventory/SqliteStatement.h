#pragma once
// A prepared SQLite statement that finalizes itself, and the step that turns
// a failure into an InventoryError.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "InventoryError.h"

namespace zarvent::inventory {

// The error for a failed call on db: its kind from SQLite's code and the
// system's errno.
InventoryError ErrorOf(sqlite3* db, int code, const std::string& path);

// Runs SQL without results; throws InventoryError.
void Execute(sqlite3* db, const char* sql, const std::string& path);

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, const char* sql, const std::string& path);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void Bind(int index, std::int64_t value);
  void Bind(int index, std::string_view text);
  void BindBlob(int index, const void* data, int size);
  // True while a row is there; throws InventoryError.
  bool Step();
  // Ready for new bindings.
  void Reset();

  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::string_view Blob(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  const std::string& path_;
};

}  // namespace zarvent::inventory
