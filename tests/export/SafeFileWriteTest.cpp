// A failed export leaves the old file as it was and nothing beside it; a
// device is written in place and stays a device; a link someone else planted
// and anything but a file or a device is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "ExportTexts.h"
#include "Exporter.h"
#include "SafeFileWrite.h"
#include "TestFiles.h"

namespace zarvent::exporting {
namespace {

using test::ListFolder;
using test::ReadBytes;
using test::TempFolder;

const std::string kOldContent = "the previous export\r\nwith its lines|\r\n";

// A failed system call on the file, with this errno.
bool HasReason(const std::optional<ExportError>& error, int code) {
  return error && error->kind == ExportError::Kind::System && error->err == code;
}

std::string Shown(const std::optional<ExportError>& error) {
  return error ? texts::ExportErrorText(*error) : "written";
}

TEST(SafeFileWrite, ReplacingKeepsPermissionsAndLeavesNothingBeside) {
  TempFolder folder;
  const std::string path = folder / "result.txt";
  test::WriteBytes(path, std::string(5000, 'o'));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_FALSE(WriteFileSafely(path, "new"));
  EXPECT_EQ(ReadBytes(path), "new");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"result.txt"});
}

TEST(SafeFileWrite, NewFileFollowsTheUmask) {
  TempFolder folder;
  const mode_t old = umask(027);
  auto error = WriteFileSafely(folder / "new.txt", "x");
  umask(old);
  ASSERT_FALSE(error);
  struct stat st {};
  ASSERT_EQ(stat((folder / "new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SafeFileWrite, SymbolicLinkStaysAndItsFileIsReplaced) {
  TempFolder folder;
  test::WriteBytes(folder / "real.txt", kOldContent);
  ASSERT_EQ(symlink("real.txt", (folder / "link.txt").c_str()), 0);
  ASSERT_FALSE(WriteFileSafely(folder / "link.txt", "new"));
  struct stat st {};
  ASSERT_EQ(lstat((folder / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(folder / "real.txt"), "new");
}

TEST(SafeFileWrite, TargetsThatCannotBeWrittenReportTheSystemReason) {
  TempFolder folder;
  ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
  test::WriteBytes(folder / "file", "x");
  struct Case {
    std::string path;
    int reason;
  };
  const Case cases[] = {
      {folder / "sub", EISDIR},
      {folder / "missing/result.txt", ENOENT},
      {folder / "file/result.txt", ENOTDIR},
  };
  for (const auto& c : cases) {
    auto error = WriteFileSafely(c.path, "data");
    EXPECT_TRUE(HasReason(error, c.reason)) << c.path << ": " << Shown(error);
    EXPECT_TRUE(error && error->path == c.path) << "names the file";
  }
  EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"file", "sub"}));
  EXPECT_EQ(ListFolder(folder / "sub"), std::vector<std::string>{});
}

// Root passes every permission check, so an ordinary user's case runs in a
// child that has given up root.
TEST(SafeFileWrite, OrdinaryUserCannotReplaceWhatTheyMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  TempFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder / "open").c_str(), 0777), 0);
  ASSERT_EQ(chmod((folder / "open").c_str(), 0777), 0);
  test::WriteBytes(folder / "open/readonly.txt", kOldContent);
  ASSERT_EQ(chmod((folder / "open/readonly.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkdir((folder / "closed").c_str(), 0755), 0);
  test::WriteBytes(folder / "closed/result.txt", kOldContent);
  ASSERT_EQ(chmod((folder / "closed/result.txt").c_str(), 0666), 0);
  const std::string cases[] = {folder / "open/readonly.txt", folder / "closed/result.txt"};

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    for (const auto& path : cases)
      if (!HasReason(WriteFileSafely(path, "new"), EACCES)) ++failures;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "exports that were not refused";
  for (const auto& path : cases) EXPECT_EQ(ReadBytes(path), kOldContent) << path;
  EXPECT_EQ(ListFolder(folder / "open"), std::vector<std::string>{"readonly.txt"});
  EXPECT_EQ(ListFolder(folder / "closed"), std::vector<std::string>{"result.txt"});
}

// Root that may change owners but not override permissions (a service
// stripped to CAP_CHOWN): the replacement gets the target's owner before it
// is complete, and fs.protected_hardlinks then refuses to link a file that
// is no longer ours and that we may not write. The export goes the named way.
TEST(SafeFileWrite, ReplacementOwnedByTheTargetsOwnerIsStillPutInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
  TempFolder folder;
  const std::string path = folder / "result.txt";
  test::WriteBytes(path, kOldContent);
  ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (syscall(SYS_capget, &header, caps) != 0) _exit(100);
    for (int cap : {CAP_FOWNER, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      caps[cap / 32].effective &= ~(1u << (cap % 32));
    if (syscall(SYS_capset, &header, caps) != 0) _exit(101);
    umask(022);  // the new file is not writable for us once it is 4242's
    auto error = WriteFileSafely(path, "new");
    if (error) std::fprintf(stderr, "%s\n", Shown(error).c_str());
    _exit(error ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_LT(WEXITSTATUS(status), 100) << "could not give up the capabilities";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(path), "new");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"result.txt"});
}

TEST(SafeFileWrite, DevFullReportsNoSpaceAndStaysADevice) {
  struct stat st {};
  if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  const Grid grid = test::SampleGrid();
  for (const auto& error :
       {WriteTextExport(grid, "/dev/full"), WriteWorkbookExport(grid, 3, "/dev/full")}) {
    EXPECT_TRUE(HasReason(error, ENOSPC)) << Shown(error);
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// Where a planted name could send an export, as an ordinary user meets it:
// the scan runs as nobody in a child (root follows and writes anything, so
// only another uid tells "the user's own link" from "someone else's"). A
// link is followed when nobody or root owns it, wherever it lies; a target
// must be a regular file or a character device. What is refused stays
// exactly as it was, and nothing is written beside it.
TEST(SafeFileWrite, PlantedLinksAndSpecialFilesAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as other users";
  constexpr uid_t kUser = 65534;  // nobody, who exports
  constexpr uid_t kOther = 4242;  // someone else on the machine
  const std::string kNew = "the new export\r\n";
  TempFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  const std::string open = folder / "open", sticky = folder / "sticky";
  ASSERT_EQ(mkdir(open.c_str(), 0), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);  // world-writable, not sticky
  ASSERT_EQ(mkdir(sticky.c_str(), 0), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  auto file = [&](const std::string& path) {
    test::WriteBytes(path, kOldContent);
    ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  };
  auto link = [&](const std::string& to, const std::string& path, uid_t owner) {
    ASSERT_EQ(symlink(to.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
  };
  for (const char* name : {"target.txt", "own-target.txt", "root-target.txt"})
    file(open + "/" + name);
  file(sticky + "/target.txt");
  link("target.txt", open + "/foreign.txt", kOther);
  link("target.txt", sticky + "/foreign.txt", kOther);
  link("own-target.txt", open + "/own.txt", kUser);
  link("root-target.txt", open + "/root.txt", 0);
  link("foreign.txt", open + "/chain.txt", kUser);  // own link to a foreign one
  link(".", open + "/foreign-folder", kOther);
  ASSERT_EQ(mkfifo((open + "/fifo").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo((open + "/unread-fifo").c_str(), 0666), 0);
  ASSERT_EQ(mkdir((open + "/folder").c_str(), 0777), 0);
  ASSERT_EQ(mknod((open + "/block").c_str(), S_IFBLK | 0666, makedev(7, 250)), 0);
  {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = open + "/socket";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  // What /dev/stdout reaches when the output goes into a pipe.
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string pipePath = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
  ASSERT_EQ(fcntl(pipeEnds[1], F_SETFD, 0), 0);  // the child keeps it
  const std::vector<std::string> openNames = ListFolder(open);
  const std::vector<std::string> stickyNames = ListFolder(sticky);

  struct Case {
    std::string path;
    bool written;
    std::string file;  // what must hold the new export, or still the old content
  };
  const Case cases[] = {
      {open + "/foreign.txt", false, open + "/target.txt"},
      {sticky + "/foreign.txt", false, sticky + "/target.txt"},
      {open + "/chain.txt", false, open + "/target.txt"},
      {open + "/foreign-folder/target.txt", false, open + "/target.txt"},
      {open + "/own.txt", true, open + "/own-target.txt"},
      {open + "/root.txt", true, open + "/root-target.txt"},
      {open + "/fifo", false, ""},
      {open + "/unread-fifo", false, ""},
      {open + "/socket", false, ""},
      {open + "/folder", false, ""},
      {open + "/block", false, ""},
      {pipePath, false, ""},
      {"/dev/null", true, ""},
  };
  // A reader on the one FIFO would take whatever were written to it.
  int fifoReader = ::open((open + "/fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifoReader, 0);
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A guard, not a measure: a write that blocks on a FIFO ends the child.
    alarm(30);
    if (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
        setresuid(kUser, kUser, kUser) != 0)
      _exit(100);
    std::string lines;
    for (const Case& c : cases) {
      auto error = WriteFileSafely(c.path, kNew);
      std::string line = error ? "refused " + error->path + ": " + Shown(error) : "written";
      for (char& ch : line)
        if (ch == '\n') ch = ' ';
      lines += line + "\n";
      // One line per case as it ends, so a hang shows where.
      if (write(report[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
        _exit(101);
      lines.clear();
    }
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char chunk[4096];
  for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;) said.append(chunk, n);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "the child hung or died: signal " + std::to_string(WTERMSIG(status))
                              : "the child failed: status " + std::to_string(status));
  std::istringstream lines(said);
  for (const Case& c : cases) {
    std::string line;
    if (!std::getline(lines, line)) {
      ADD_FAILURE() << c.path << ": no outcome (hung here?)";
      break;
    }
    if (c.written) {
      EXPECT_EQ(line, "written") << c.path;
      if (!c.file.empty()) {
        EXPECT_EQ(ReadBytes(c.file), kNew) << c.path;
      }
    } else {
      EXPECT_EQ(line.rfind("refused " + c.path + ": ", 0), 0u) << c.path << ": " << line;
      if (!c.file.empty()) {
        EXPECT_EQ(ReadBytes(c.file), kOldContent) << c.path;
      }
    }
  }
  char received[64];
  EXPECT_LE(read(fifoReader, received, sizeof received), 0) << "the FIFO got bytes";
  close(fifoReader);
  close(pipeEnds[1]);
  EXPECT_LE(read(pipeEnds[0], received, sizeof received), 0) << "the pipe got bytes";
  close(pipeEnds[0]);
  EXPECT_EQ(ListFolder(open), openNames);
  EXPECT_EQ(ListFolder(sticky), stickyNames);
  EXPECT_EQ(ListFolder(open + "/folder"), std::vector<std::string>{});
  struct stat st {};
  ASSERT_EQ(lstat((open + "/own.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
}

// Every format, through the export the windows call.
class FailedExport : public ::testing::TestWithParam<const char*> {
 protected:
  std::string Name() const { return std::string("result") + GetParam(); }
  ExportOutcome Export(const std::string& path) const {
    return ExportGrid(test::SampleGrid(), path, 3);
  }
};

TEST_P(FailedExport, ReadOnlyFolderKeepsTheOldFile) {
  // Root ignores permission bits; a read-only file system stops root too.
  test::SmallFileSystem fs("256k");
  if (!fs.error().empty()) GTEST_SKIP() << fs.error();
  test::WriteBytes(fs / Name(), kOldContent);
  ASSERT_TRUE(fs.MakeReadOnly());
  ExportOutcome outcome = Export(fs / Name());
  EXPECT_TRUE(HasReason(outcome.error, EROFS)) << Shown(outcome.error);
  EXPECT_EQ(ReadBytes(fs / Name()), kOldContent);
  EXPECT_EQ(ListFolder(fs.path()), std::vector<std::string>{Name()});
}

TEST_P(FailedExport, FullDiskKeepsTheOldFileAndLeavesNoPart) {
  test::SmallFileSystem fs("64k");
  if (!fs.error().empty()) GTEST_SKIP() << fs.error();
  test::WriteBytes(fs / Name(), kOldContent);
  fs.Fill("filler");
  ExportOutcome outcome = Export(fs / Name());
  EXPECT_TRUE(HasReason(outcome.error, ENOSPC)) << Shown(outcome.error);
  EXPECT_EQ(ReadBytes(fs / Name()), kOldContent);
  EXPECT_EQ(ListFolder(fs.path()), (std::vector<std::string>{"filler", Name()}));
}

TEST_P(FailedExport, TheFailureNamesTheFileAndTheErrno) {
  TempFolder folder;
  const std::string path = folder / ("missing/" + Name());
  ExportOutcome outcome = Export(path);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->path, path) << Shown(outcome.error);
  EXPECT_TRUE(HasReason(outcome.error, ENOENT)) << Shown(outcome.error);
}

INSTANTIATE_TEST_SUITE_P(Formats, FailedExport, ::testing::Values(".txt", ".xls", ".xlsx"),
                         [](const auto& info) { return std::string(info.param + 1); });

}  // namespace
}  // namespace zarvent::exporting
