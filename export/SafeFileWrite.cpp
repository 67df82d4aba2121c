#include "SafeFileWrite.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

#include "ExportSteps.h"
#include "InterruptCleanup.h"

#include "KernelRandom.h"
#include "OwnedFd.h"

namespace zarvent::exporting {
namespace {

// Why the path is resolved here rather than by the kernel: open() follows a
// link by the protected-symlinks rule only where fs.protected_symlinks is on,
// and only in sticky world-writable folders; openat2 with RESOLVE_NO_SYMLINKS
// refuses every link, the user's own included. So each name is opened with
// O_PATH | O_NOFOLLOW, which pins what is there without reading, writing or
// blocking on it; a link is judged by the owner of that very inode and read
// through the same descriptor (readlinkat with an empty name), so nobody can
// swap it between the check and the read.

constexpr int kMaxLinks = 40;  // the kernel's own limit

ExportError Failure(const std::string& path, int error) {
  return ExportError{ExportError::Kind::System, path, error};
}

ExportError Refusal(const std::string& path, ExportError::Kind kind) {
  return ExportError{kind, path};
}

// The last name of the path and the folder that holds it.
struct Target {
  probe::OwnedFd folder;
  std::string name;
  bool exists = false;
  struct stat st {};  // of the name itself, when it exists
};

// The names of path in order, without empty ones and ".".
std::deque<std::string> NamesOf(const std::string& path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = slash + 1;
  }
  return names;
}

// /proc/self/fd/1 behind /dev/stdout names a pipe or a socket as
// "pipe:[1234]", which is no path to follow: the kernel's own view of what
// the link reaches tells it apart from a real relative link.
bool IsPseudoLink(int folder, const std::string& name) {
  struct statfs fs {};
  struct stat reached {};
  return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC &&
         ::fstatat(folder, name.c_str(), &reached, 0) == 0 && !S_ISREG(reached.st_mode) &&
         !S_ISCHR(reached.st_mode) && !S_ISDIR(reached.st_mode);
}

bool MayFollow(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

std::optional<ExportError> Resolve(const std::string& path, Target& target) {
  if (path.empty()) return Failure(path, ENOENT);
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  probe::OwnedFd folder(::open(path[0] == '/' ? "/" : ".", flags));
  if (!folder.valid()) return Failure(path, errno);
  std::deque<std::string> names = NamesOf(path);
  // "/", "." or "dir/": a folder, never a file.
  const bool namesFolder = names.empty() || path.back() == '/';
  int links = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    probe::OwnedFd node(::openat(folder.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!node.valid()) {
      if (errno == ENOENT && names.empty() && !namesFolder) {
        target.folder = std::move(folder);
        target.name = std::move(name);
        return std::nullopt;
      }
      return Failure(path, errno);
    }
    struct stat st {};
    if (::fstat(node.fd(), &st) != 0) return Failure(path, errno);
    if (S_ISLNK(st.st_mode)) {
      if (!MayFollow(st)) return Refusal(path, ExportError::Kind::ForeignLink);
      if (++links > kMaxLinks) return Failure(path, ELOOP);
      char text[PATH_MAX];
      ssize_t length = ::readlinkat(node.fd(), "", text, sizeof text);
      if (length < 0) return Failure(path, errno);
      if (static_cast<std::size_t>(length) >= sizeof text) return Failure(path, ENAMETOOLONG);
      const std::string linked(text, static_cast<std::size_t>(length));
      if (linked.empty()) return Failure(path, ENOENT);
      if (linked[0] != '/' && IsPseudoLink(folder.fd(), name))
        return Refusal(path, ExportError::Kind::NotFileOrDevice);
      std::deque<std::string> more = NamesOf(linked);
      names.insert(names.begin(), more.begin(), more.end());
      if (linked[0] == '/') {
        folder = probe::OwnedFd(::open("/", flags));
        if (!folder.valid()) return Failure(path, errno);
      }
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      folder = std::move(node);
      continue;
    }
    if (!names.empty() || namesFolder) return Failure(path, ENOTDIR);
    target.folder = std::move(folder);
    target.name = std::move(name);
    target.exists = true;
    target.st = st;
    return std::nullopt;
  }
  return Failure(path, EISDIR);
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

std::optional<ExportError> WriteToDevice(const std::string& path, const Target& target,
                                         std::string_view bytes) {
  // Non-blocking, so that whatever is there by now (a FIFO without a reader,
  // a terminal line waiting for its carrier) cannot hold the open.
  probe::OwnedFd fd(::openat(target.folder.fd(), target.name.c_str(),
                             O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return Failure(path, errno);
  struct stat st {};
  if (::fstat(fd.fd(), &st) != 0) return Failure(path, errno);
  if (!S_ISCHR(st.st_mode)) return Refusal(path, ExportError::Kind::NotFileOrDevice);
  // A device the user named takes the bytes at its own pace, as a terminal
  // does: waiting is right here, failing on a full buffer would not be.
  int status = ::fcntl(fd.fd(), F_GETFL);
  if (status < 0 || ::fcntl(fd.fd(), F_SETFL, status & ~O_NONBLOCK) != 0)
    return Failure(path, errno);
  int error = WriteAll(fd.fd(), bytes);
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error != 0) return Failure(path, error);
  return std::nullopt;
}

std::string TemporaryName() {
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx",
                static_cast<unsigned long long>(probe::KernelRandom()));
  return std::string(".zarvent-export-") + suffix + ".tmp";
}

void SyncFolder(int folder) {
  // Best effort: the file is complete already, and some file systems refuse
  // to sync a folder.
  probe::OwnedFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.fd());
}

// 0, or the errno: the replacement gets the target's permissions and owner,
// then the whole content, on the disk.
int FillReplacement(int fd, const Target& target, std::string_view bytes) {
  if (target.exists) {
    // Owner first: changing it clears the set-id bits that the mode restores.
    // Either may be refused (not our file, no such bits on this file system).
    (void)::fchown(fd, target.st.st_uid, target.st.st_gid);
    (void)::fchmod(fd, target.st.st_mode & 07777);
  }
  PassExportStep(ExportStep::TemporaryOpened);
  int error = WriteAll(fd, bytes);
  // fsync reports what a later close would (NFS, a full disk), while the
  // descriptor is still needed to give an unnamed file its name.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  return error;
}

// 0, or the errno: gives the unnamed file fd the name in folder, never
// replacing what is there (EEXIST).
int LinkUnnamed(int fd, int folder, const std::string& name) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error != ENOENT) return error;
  // No /proc: the descriptor itself, which only a holder of
  // CAP_DAC_READ_SEARCH may link.
  if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

// The unnamed file cannot get a name here: no /proc and no privilege, a file
// system without hard links, or fs.protected_hardlinks refusing a file that
// now belongs to the target's owner. The named route still works there.
bool CannotLink(int error) { return error == ENOENT || error == EPERM; }

// The content in a file without a name in the target's folder (O_TMPFILE):
// nothing that ends the program, not even SIGKILL or a power cut, leaves it
// behind. A new target gets its name in one step; an existing one is
// replaced by rename, which needs a name for that moment.
enum class Unnamed { Done, NotOffered };
Unnamed WriteUnnamed(const std::string& path, const Target& target, std::string_view bytes,
                     std::optional<ExportError>& failure) {
  const int folder = target.folder.fd();
  probe::OwnedFd fd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    // Not every file system offers it; kernels before 3.11 read the flag as
    // O_DIRECTORY.
    if (errno == EOPNOTSUPP || errno == EISDIR) return Unnamed::NotOffered;
    failure = Failure(path, errno);
    return Unnamed::Done;
  }
  if (int error = FillReplacement(fd.fd(), target, bytes)) {
    failure = Failure(path, error);
    return Unnamed::Done;
  }
  PassExportStep(ExportStep::ContentWritten);
  if (!target.exists) {
    const int error = LinkUnnamed(fd.fd(), folder, target.name);
    if (error == 0) {
      SyncFolder(folder);
      return Unnamed::Done;
    }
    // EEXIST: a file came meanwhile, which is replaced as any target is.
    if (CannotLink(error)) return Unnamed::NotOffered;
    if (error != EEXIST) {
      failure = Failure(path, error);
      return Unnamed::Done;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName();
    InterruptCleanup cleanup(folder, temporary, InterruptCleanup::Kind::File);
    const int error = LinkUnnamed(fd.fd(), folder, temporary);
    if (error == EEXIST) continue;
    if (CannotLink(error)) return Unnamed::NotOffered;
    if (error != 0) {
      failure = Failure(path, error);
      return Unnamed::Done;
    }
    PassExportStep(ExportStep::TemporaryNamed);
    // The rename replaces whatever the name holds by now and follows nothing.
    if (::renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0) {
      failure = Failure(path, errno);
      ::unlinkat(folder, temporary.c_str(), 0);
      return Unnamed::Done;
    }
    SyncFolder(folder);
    return Unnamed::Done;
  }
  failure = Failure(path, EEXIST);
  return Unnamed::Done;
}

// The content in a new file beside the target under a name nobody can guess,
// removed should a signal end the program first; the name marks it as ours
// should anything else end it.
std::optional<ExportError> WriteNamed(const std::string& path, const Target& target,
                                      std::string_view bytes) {
  const int folder = target.folder.fd();
  std::string temporary;
  std::optional<InterruptCleanup> cleanup;
  probe::OwnedFd fd;
  for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
    temporary = TemporaryName();
    // Registered before it exists, so that no moment leaves it behind.
    cleanup.emplace(folder, temporary, InterruptCleanup::Kind::File);
    // 0666 lets the umask decide, as for any new file.
    fd.reset(::openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      const int error = errno;
      cleanup.reset();  // the name may be someone else's
      if (error != EEXIST) return Failure(path, error);
    }
  }
  if (!fd.valid()) return Failure(path, EEXIST);
  int error = FillReplacement(fd.fd(), target, bytes);
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error == 0) PassExportStep(ExportStep::ContentWritten);
  // The rename replaces whatever the name holds by now and follows nothing.
  if (error == 0 && ::renameat(folder, temporary.c_str(), folder, target.name.c_str()) != 0)
    error = errno;
  if (error != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return Failure(path, error);
  }
  SyncFolder(folder);
  return std::nullopt;
}

std::optional<ExportError> ReplaceFile(const std::string& path, const Target& target,
                                       std::string_view bytes, TemporaryFile how) {
  if (target.exists) {
    // Replacing would succeed where writing into it would not: a file the
    // user may not write stays, as it always has.
    if (::faccessat(target.folder.fd(), target.name.c_str(), W_OK,
                    AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
      return Failure(path, errno);
  }
  if (how == TemporaryFile::Unnamed) {
    std::optional<ExportError> failure;
    if (WriteUnnamed(path, target, bytes, failure) == Unnamed::Done) return failure;
  }
  return WriteNamed(path, target, bytes);
}

}  // namespace

std::optional<ExportError> WriteFileSafely(const std::string& path, std::string_view bytes,
                                           TemporaryFile how) {
  Target target;
  if (auto refused = Resolve(path, target)) return refused;
  if (!target.exists || S_ISREG(target.st.st_mode)) return ReplaceFile(path, target, bytes, how);
  if (S_ISCHR(target.st.st_mode)) return WriteToDevice(path, target, bytes);
  return Refusal(path, ExportError::Kind::NotFileOrDevice);
}

}  // namespace zarvent::exporting
