/*
 * Wraps SQLite's C calls, turning failures to run, prepare or step into InventoryError. A
 * statement is bound, then stepped while Step returns true, its columns being read between steps;
 * Reset readies it for the next round of values. Parameters count from 1, columns from 0.
 */
#include "SqliteStatement.h"

#include <cerrno>

namespace zarvent::inventory {

InventoryError ErrorOf(sqlite3* db, int code, const std::string& path) {
  const int system = db ? sqlite3_system_errno(db) : 0;
  using Kind = InventoryError::Kind;
  Kind kind = Kind::Other;
  // The low byte is the primary code: SQLITE_IOERR_READ, 266, gives 10, SQLITE_IOERR. The error
  // still carries the full code.
  switch (code & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      kind = Kind::Unwritable;
      break;
    case SQLITE_FULL:
      kind = Kind::Full;
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      kind = Kind::Locked;
      break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      kind = Kind::Corrupt;
      break;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
      // The system says which: a read-only folder or disk, a full disk, or
      // a file that cannot be read.
      if (system == EACCES || system == EPERM || system == EROFS)
        kind = Kind::Unwritable;
      else if (system == ENOSPC || system == EDQUOT)
        kind = Kind::Full;
      else
        kind = Kind::Unreadable;
      break;
    default:
      break;
  }
  return InventoryError(kind, path, system, code);
}

void Execute(sqlite3* db, const char* sql, const std::string& path) {
  const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) throw ErrorOf(db, code, path);
}

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql, const std::string& path)
    : db_(db), path_(path) {
  // On failure SQLite leaves statement_ null, so nothing is lost though the destructor does not
  // run after a throw here.
  const int code = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
  if (code != SQLITE_OK) throw ErrorOf(db, code, path);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
}

void SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT has SQLite copy the text at once, so the caller's buffer may go before Step.
  sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

void SqliteStatement::BindBlob(int index, const void* data, int size) {
  sqlite3_bind_blob(statement_, index, data, size, SQLITE_TRANSIENT);
}

bool SqliteStatement::Step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  throw ErrorOf(db_, code, path_);
}

void SqliteStatement::Reset() {
  // After a failed step this returns that step's error again; Step has already thrown it.
  // Resetting alone would keep the old bindings, so they are cleared to NULL separately.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t SqliteStatement::Int(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::Text(int column) const {
  const auto* text = sqlite3_column_text(statement_, column);
  // The length is asked for after the text, as fetching the text may convert the value. Zero bytes
  // inside it are kept, and NULL reads as empty.
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
              : std::string();
}

// The view is into SQLite's own memory: copy it before the next Step or Reset, or before the
// statement is destroyed.
std::string_view SqliteStatement::Blob(int column) const {
  const void* data = sqlite3_column_blob(statement_, column);
  return data ? std::string_view(static_cast<const char*>(data),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
              : std::string_view();
}

}  // namespace zarvent::inventory
