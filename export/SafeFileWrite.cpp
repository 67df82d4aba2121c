#include "SafeFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

namespace zarvent::exporting {
namespace {

ExportError Failure(const std::string& path, int error) {
  return ExportError{path + ": " + std::generic_category().message(error)};
}

// 0, or the errno of the failed write.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::optional<ExportError> WriteInPlace(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failure(path, errno);
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return Failure(path, error);
  return std::nullopt;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens a new file beside the target; the name marks it as ours should the
// program die before it is renamed.
int CreateTemporary(const std::string& folder, std::string& name) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    name = folder + "/.zarvent-export-" + suffix + ".tmp";
    // 0666 lets the umask decide, as for any new file.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolder(const std::string& folder) {
  // Best effort: the file is complete already, and some file systems refuse
  // to sync a folder.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<ExportError> WriteFileSafely(const std::string& path, std::string_view bytes) {
  struct stat existing {};
  std::string target = path;
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return Failure(path, errno);
  if (exists) {
    if (!S_ISREG(existing.st_mode)) return WriteInPlace(path, bytes);
    // Replacing would succeed where writing into it would not: a file the
    // user may not write stays, as it always has.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Failure(path, errno);
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return Failure(path, errno);
    target = resolved;
  }

  const std::string folder = FolderOf(target);
  std::string temporary;
  int fd = CreateTemporary(folder, temporary);
  if (fd < 0) return Failure(path, errno);
  if (exists) {
    // Owner first: changing it clears the set-id bits that the mode restores.
    // Either may be refused (not our file, no such bits on this file system).
    (void)::fchown(fd, existing.st_uid, existing.st_gid);
    (void)::fchmod(fd, existing.st_mode & 07777);
  }
  int error = WriteAll(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Failure(path, error);
  }
  SyncFolder(folder);
  return std::nullopt;
}

}  // namespace zarvent::exporting
