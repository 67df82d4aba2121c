#include "InventoryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "InventoryError.h"

namespace zarvent::inventory {

namespace {

InventoryError FileError(const std::string& path, int error) {
  using Kind = InventoryError::Kind;
  Kind kind = Kind::Unreadable;
  if (error == EACCES || error == EPERM || error == EROFS) kind = Kind::Unwritable;
  if (error == ENOSPC || error == EDQUOT) kind = Kind::Full;
  return InventoryError(kind, path, error);
}

void MakeFolders(const std::string& folder) {
  if (folder.empty()) return;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw FileError(folder, ENOTDIR);
    return;
  }
  if (errno != ENOENT) throw FileError(folder, errno);
  const auto slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(folder.substr(0, slash));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw FileError(folder, errno);
}

void RefuseLink(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    throw InventoryError(InventoryError::Kind::Link, path);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string UtcStamp(std::int64_t now) {
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace

std::string PrepareInventoryFile(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (slash != std::string::npos) MakeFolders(path.substr(0, slash));
  // A link as the folder or the file could point the private file anywhere;
  // links further up (a home or state folder moved elsewhere) are the
  // user's own layout.
  RefuseLink(folder);
  RefuseLink(path);
  // SQLite refuses a link anywhere on the way when told not to follow the
  // file: it gets the way with the links resolved.
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) throw FileError(folder, errno);
  std::string resolved = real;
  std::free(real);
  if (resolved.back() != '/') resolved += '/';
  resolved += slash == std::string::npos ? path : path.substr(slash + 1);
  const int fd = open(resolved.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    close(fd);
    return resolved;
  }
  if (errno != EEXIST) throw FileError(path, errno);
  // SQLite needs to write beside the file (its log and shared memory) and
  // would report a read-only folder as a file it cannot open: say so here.
  if (access(folder.c_str(), W_OK) != 0) throw FileError(path, errno);
  if (access(path.c_str(), R_OK | W_OK) != 0) throw FileError(path, errno);
  return resolved;
}

std::string MoveAside(const std::string& path, std::int64_t now) {
  const std::string base = path + ".bad-" + UtcStamp(now);
  std::string aside = base;
  for (int n = 2; Exists(aside) || Exists(aside + "-wal"); ++n)
    aside = base + "-" + std::to_string(n);
  if (rename(path.c_str(), aside.c_str()) != 0) throw FileError(path, errno);
  for (const char* suffix : {"-wal", "-shm"}) {
    // The log holds pages of the bad file: a new file must not replay it.
    if (rename((path + suffix).c_str(), (aside + suffix).c_str()) != 0 && errno != ENOENT)
      throw FileError(path + suffix, errno);
  }
  return aside;
}

}  // namespace zarvent::inventory
