// A failed export leaves the old file as it was and nothing beside it; a
// device is written in place and stays a device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "Exporter.h"
#include "SafeFileWrite.h"
#include "TestFiles.h"

namespace zarvent::exporting {
namespace {

using test::ListFolder;
using test::ReadBytes;
using test::TempFolder;

const std::string kOldContent = "the previous export\r\nwith its lines|\r\n";

bool HasReason(const std::optional<ExportError>& error, int code) {
  return error && error->reason.find(std::strerror(code)) != std::string::npos;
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
    EXPECT_TRUE(HasReason(error, c.reason))
        << c.path << ": " << (error ? error->reason : "written");
    EXPECT_TRUE(error && error->reason.rfind(c.path, 0) == 0) << "names the file";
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

TEST(SafeFileWrite, DevFullReportsNoSpaceAndStaysADevice) {
  struct stat st {};
  if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
  const Grid grid = test::SampleGrid();
  for (const auto& error :
       {WriteTextExport(grid, "/dev/full"), WriteWorkbookExport(grid, 3, "/dev/full")}) {
    EXPECT_TRUE(HasReason(error, ENOSPC)) << (error ? error->reason : "written");
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

TEST(SafeFileWrite, PipeIsWrittenInPlace) {
  TempFolder folder;
  const std::string path = folder / "pipe";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadBytes(path); });
  auto error = WriteFileSafely(path, "through the pipe");
  reader.join();
  EXPECT_FALSE(error);
  EXPECT_EQ(received, "through the pipe");
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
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
  EXPECT_TRUE(HasReason(outcome.error, EROFS))
      << (outcome.error ? outcome.error->reason : "written");
  EXPECT_EQ(ReadBytes(fs / Name()), kOldContent);
  EXPECT_EQ(ListFolder(fs.path()), std::vector<std::string>{Name()});
}

TEST_P(FailedExport, FullDiskKeepsTheOldFileAndLeavesNoPart) {
  test::SmallFileSystem fs("64k");
  if (!fs.error().empty()) GTEST_SKIP() << fs.error();
  test::WriteBytes(fs / Name(), kOldContent);
  fs.Fill("filler");
  ExportOutcome outcome = Export(fs / Name());
  EXPECT_TRUE(HasReason(outcome.error, ENOSPC))
      << (outcome.error ? outcome.error->reason : "written");
  EXPECT_EQ(ReadBytes(fs / Name()), kOldContent);
  EXPECT_EQ(ListFolder(fs.path()), (std::vector<std::string>{"filler", Name()}));
}

TEST_P(FailedExport, TheReasonNamesTheFileAndTheSystemsWords) {
  TempFolder folder;
  const std::string path = folder / ("missing/" + Name());
  ExportOutcome outcome = Export(path);
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(outcome.error->reason.find(path), std::string::npos) << outcome.error->reason;
  EXPECT_TRUE(HasReason(outcome.error, ENOENT)) << outcome.error->reason;
}

INSTANTIATE_TEST_SUITE_P(Formats, FailedExport, ::testing::Values(".txt", ".xls", ".xlsx"),
                         [](const auto& info) { return std::string(info.param + 1); });

}  // namespace
}  // namespace zarvent::exporting
