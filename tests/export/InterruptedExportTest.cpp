// SIGINT, SIGTERM and SIGHUP end an export at each moment where something
// lies on the disk: afterwards the target's folder holds the finished file
// or what it held before, and the temporary folder holds nothing of ours.
// SIGKILL, which nothing can catch, leaves at most the one temporary file
// the header of SafeFileWrite names, and only at the moments it names.
// Each case runs in a child that raises the signal at that moment, so the
// signal's own default action ends it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "ExportSteps.h"
#include "Exporter.h"
#include "InterruptCleanup.h"
#include "SafeFileWrite.h"
#include "TestFiles.h"

namespace zarvent::exporting {
namespace {

using test::ListFolder;
using test::ReadBytes;
using test::TempFolder;

const std::string kOldContent = "the previous export\r\n";

// The child's: which step raises which signal.
ExportStep stopAt;
int stopSignal;
void RaiseAtStep(ExportStep step) {
  if (step == stopAt) raise(stopSignal);
}

enum class Route {
  UnnamedText,  // the text bytes, through a file without a name
  NamedText,    // the text bytes, through a named temporary file
  Workbook,     // an .xlsx export, its parts and all
};

// What SIGKILL at that moment leaves beside the target.
enum class KillLeaves {
  Nothing,
  EmptyFile,  // the named temporary file, just made
  WholeFile,  // the named temporary file with the whole content
};

struct Case {
  const char* name;
  Route route;
  bool targetExists;
  ExportStep step;
  KillLeaves killLeaves;
};

using K = KillLeaves;
const Case kCases[] = {
    {"UnnamedNewOpened", Route::UnnamedText, false, ExportStep::TemporaryOpened, K::Nothing},
    {"UnnamedNewWritten", Route::UnnamedText, false, ExportStep::ContentWritten, K::Nothing},
    {"UnnamedReplaceOpened", Route::UnnamedText, true, ExportStep::TemporaryOpened, K::Nothing},
    {"UnnamedReplaceWritten", Route::UnnamedText, true, ExportStep::ContentWritten, K::Nothing},
    {"UnnamedReplaceNamed", Route::UnnamedText, true, ExportStep::TemporaryNamed, K::WholeFile},
    {"NamedNewOpened", Route::NamedText, false, ExportStep::TemporaryOpened, K::EmptyFile},
    {"NamedNewWritten", Route::NamedText, false, ExportStep::ContentWritten, K::WholeFile},
    {"NamedReplaceOpened", Route::NamedText, true, ExportStep::TemporaryOpened, K::EmptyFile},
    {"NamedReplaceWritten", Route::NamedText, true, ExportStep::ContentWritten, K::WholeFile},
    {"WorkbookPartOpened", Route::Workbook, true, ExportStep::WorkbookPartOpened, K::Nothing},
    {"WorkbookBuilt", Route::Workbook, true, ExportStep::WorkbookBuilt, K::Nothing},
    {"WorkbookNewWritten", Route::Workbook, false, ExportStep::ContentWritten, K::Nothing},
    {"WorkbookReplaceNamed", Route::Workbook, true, ExportStep::TemporaryNamed, K::WholeFile},
};

struct Signal {
  const char* name;
  int number;
};
const Signal kSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
const Signal kEndingSignals[] = {
    {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL}};

// The name SafeFileWrite gives its temporary files.
bool IsTemporaryName(const std::string& name) {
  static const std::regex pattern(R"(\.zarvent-export-[0-9a-f]{16}\.tmp)");
  return std::regex_match(name, pattern);
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
void PrintTo(const Signal& s, std::ostream* out) { *out << s.name; }

class InterruptedExport : public ::testing::TestWithParam<std::tuple<Case, Signal>> {
 protected:
  const Case& TheCase() const { return std::get<0>(GetParam()); }
  int TheSignal() const { return std::get<1>(GetParam()).number; }
  std::string Target() const {
    return folder_ / (TheCase().route == Route::Workbook ? "result.xlsx" : "result.txt");
  }

  // The child's export; it returns only if the step never came.
  void Export() const {
    const std::string bytes = TextContent();
    switch (TheCase().route) {
      case Route::UnnamedText:
        WriteFileSafely(Target(), bytes, TemporaryFile::Unnamed);
        break;
      case Route::NamedText:
        WriteFileSafely(Target(), bytes, TemporaryFile::Named);
        break;
      case Route::Workbook:
        ExportGrid(test::SampleGrid(), Target(), 3);
        break;
    }
  }
  static std::string TextContent() { return std::string(1 << 20, 'x'); }

  // A whole content as the route writes it: the text, or a workbook (whose
  // bytes hold the moment it was made, so only its end is compared).
  bool IsWholeContent(const std::string& bytes) const {
    if (TheCase().route != Route::Workbook) return bytes == TextContent();
    return bytes.size() >= 22 && bytes.compare(0, 2, "PK") == 0 &&
           bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0;
  }

  // How the child ended.
  int RunChild() const {
    pid_t child = fork();
    if (child == 0) {
      if (setenv("TMPDIR", scratch_.path().c_str(), 1) != 0) _exit(100);
      // As a shell starts a program: every signal takes its default action.
      for (const Signal& s : kSignals) std::signal(s.number, SIG_DFL);
      stopAt = TheCase().step;
      stopSignal = TheSignal();
      SetExportStepObserver(RaiseAtStep);
      Export();
      _exit(3);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
  }

  TempFolder folder_;
  TempFolder scratch_;  // the child's TMPDIR
};

TEST_P(InterruptedExport, LeavesTheOldStateAndNoTemporaryFile) {
  if (TheCase().targetExists) test::WriteBytes(Target(), kOldContent);
  const std::vector<std::string> before = ListFolder(folder_.path());

  const int status = RunChild();
  ASSERT_TRUE(WIFSIGNALED(status))
      << "the child ended by itself, status " << status << " (3: the step never came)";
  EXPECT_EQ(WTERMSIG(status), TheSignal()) << "ends by the signal itself";
  std::vector<std::string> after = ListFolder(folder_.path());
  if (TheSignal() == SIGKILL && TheCase().killLeaves != KillLeaves::Nothing) {
    std::vector<std::string> left;
    for (const std::string& name : after)
      if (IsTemporaryName(name)) left.push_back(name);
    ASSERT_EQ(left.size(), 1u) << "not the one temporary file SIGKILL leaves here";
    const std::string bytes = ReadBytes(folder_ / left[0]);
    if (TheCase().killLeaves == KillLeaves::EmptyFile)
      EXPECT_EQ(bytes, "");
    else
      EXPECT_TRUE(IsWholeContent(bytes)) << "a temporary file without the whole content";
    std::erase(after, left[0]);
  }
  EXPECT_EQ(after, before) << "a temporary file beside the target";
  if (TheCase().targetExists) {
    EXPECT_EQ(ReadBytes(Target()), kOldContent);
  }
  EXPECT_EQ(ListFolder(scratch_.path()), std::vector<std::string>{}) << "a scratch file left";
}

INSTANTIATE_TEST_SUITE_P(Steps, InterruptedExport,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kEndingSignals)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// A signal the program ignores (nohup) stays ignored: the export goes on.
TEST(InterruptedExportIgnored, IgnoredSignalLetsTheExportFinish) {
  TempFolder folder;
  const std::string path = folder / "result.txt";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGHUP, SIG_IGN);
    stopAt = ExportStep::ContentWritten;
    stopSignal = SIGHUP;
    SetExportStepObserver(RaiseAtStep);
    _exit(WriteFileSafely(path, "new", TemporaryFile::Named) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"result.txt"});
}

// What a library left in a registered scratch folder goes with it; a name
// no longer registered stays.
TEST(InterruptCleanup, RemovesAFolderWithItsFilesAndKeepsForgottenNames) {
  TempFolder folder;
  const std::string scratch = folder / "scratch";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGTERM, SIG_DFL);
    InterruptCleanup forgotten(AT_FDCWD, folder / "kept", InterruptCleanup::Kind::File);
    {
      InterruptCleanup gone(AT_FDCWD, folder / "forgotten", InterruptCleanup::Kind::File);
      test::WriteBytes(folder / "forgotten", "x");
    }
    InterruptCleanup cleanup(AT_FDCWD, scratch, InterruptCleanup::Kind::Folder);
    if (!cleanup.armed() || mkdir(scratch.c_str(), 0700) != 0) _exit(1);
    for (int i = 0; i < 300; ++i)  // more than one read of the folder
      test::WriteBytes(scratch + "/tmp.file-with-a-longish-name-" + std::to_string(i), "x");
    raise(SIGTERM);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"forgotten"});
}

// The same from outside, as a user presses Ctrl-C: the signal comes from
// another process at some moment of a large workbook export. Whatever the
// moment, the folder holds the finished file or nothing.
Grid LargeGrid() {
  Grid grid = test::SampleGrid();
  for (int i = 0; i < 16384; ++i)
    grid.push_back({std::to_string(i + 1),
                    "10.77." + std::to_string(i / 256) + "." + std::to_string(i % 256), "连接成功",
                    "HOST-" + std::to_string(i), "00-11-22-AA-BB-CC"});
  return grid;
}

// A whole workbook ends with the zip's end-of-central-directory record (the
// writer adds no comment); a cut one ends anywhere else.
bool EndsAsAWholeZip(const std::string& bytes) {
  return bytes.size() >= 22 && bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0;
}

class KilledWhileWriting : public ::testing::TestWithParam<std::tuple<Signal, int>> {
 protected:
  static void SetUpTestSuite() {
    grid_ = new Grid(LargeGrid());
    TempFolder reference;
    if (!ExportGrid(*grid_, reference / "result.xlsx", grid_->size()).error)
      finishedSize_ = ReadBytes(reference / "result.xlsx").size();
  }
  static void TearDownTestSuite() { delete grid_; }
  static Grid* grid_;
  static std::size_t finishedSize_;  // the same rows, exported without a signal
};
Grid* KilledWhileWriting::grid_ = nullptr;
std::size_t KilledWhileWriting::finishedSize_ = 0;

TEST_P(KilledWhileWriting, LeavesTheFinishedFileOrNothing) {
  const int signal = std::get<0>(GetParam()).number;
  const int delayMs = std::get<1>(GetParam());
  ASSERT_GT(finishedSize_, 0u) << "the reference export failed";
  const Grid& grid = *grid_;
  TempFolder folder, scratch;
  const std::string path = folder / "result.xlsx";

  int started[2];
  ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setenv("TMPDIR", scratch.path().c_str(), 1) != 0) _exit(100);
    std::signal(signal, SIG_DFL);
    if (write(started[1], "s", 1) != 1) _exit(101);
    _exit(ExportGrid(grid, path, grid.size()).error ? 1 : 0);
  }
  close(started[1]);
  char byte;
  ASSERT_EQ(read(started[0], &byte, 1), 1);
  close(started[0]);
  usleep(static_cast<useconds_t>(delayMs) * 1000);
  kill(child, signal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
      << "status " << status;
  const std::vector<std::string> left = ListFolder(folder.path());
  if (left.empty()) {
    EXPECT_TRUE(WIFSIGNALED(status)) << "finished, yet no file";
  } else {
    EXPECT_EQ(left, std::vector<std::string>{"result.xlsx"});
    // The workbook holds the time it was made, so its compressed size may
    // differ from the reference's by a byte or two, never by a cut.
    const std::string bytes = ReadBytes(path);
    EXPECT_TRUE(EndsAsAWholeZip(bytes)) << "a partial workbook";
    EXPECT_NEAR(static_cast<double>(bytes.size()), static_cast<double>(finishedSize_), 16)
        << "a partial workbook";
  }
  EXPECT_EQ(ListFolder(scratch.path()), std::vector<std::string>{}) << "a scratch folder left";
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledWhileWriting,
                         ::testing::Combine(::testing::ValuesIn(kEndingSignals),
                                            ::testing::Values(0, 40, 250)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "After" +
                                  std::to_string(std::get<1>(info.param)) + "ms";
                         });

}  // namespace
}  // namespace zarvent::exporting
