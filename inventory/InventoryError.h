#pragma once
// Why the inventory could not be opened, read or written: a kind and the
// facts; the window and the command line word it themselves.
#include <stdexcept>
#include <string>

namespace zarvent::inventory {

class InventoryError : public std::runtime_error {
 public:
  enum class Kind {
    Unreadable,  // the file or its folder cannot be read
    Unwritable,  // read-only folder or file, no permission
    Full,        // no space left, or over quota
    Corrupt,     // not an inventory, and it could not be moved aside
    Locked,      // another process held the database past the busy timeout
    TooNew,      // made by a later version of the program
    Link,        // the file or its own folder is a symbolic link (Path() says which)
    Other,
  };

  InventoryError(Kind kind, std::string path, int systemError = 0, int sqliteCode = 0);

  Kind GetKind() const { return kind_; }
  const std::string& Path() const { return path_; }
  int SystemErrno() const { return errno_; }  // 0: none
  int SqliteCode() const { return sqlite_; }  // 0: none

 private:
  Kind kind_;
  std::string path_;
  int errno_;
  int sqlite_;
};

}  // namespace zarvent::inventory
