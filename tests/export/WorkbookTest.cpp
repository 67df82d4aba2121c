// Both workbook formats read back by readers that share no code with the
// writers: freexl for .xls, openpyxl and the file's XML for .xlsx.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ExportSteps.h"
#include "ExportTexts.h"
#include "Exporter.h"
#include "TestFiles.h"
#include "XlsxFile.h"

namespace zarvent::exporting {
namespace {

using test::Sheet;
using test::TempFolder;

struct Format {
  const char* extension;
  Sheet (*read)(const std::string&);
};

class Workbook : public ::testing::TestWithParam<Format> {
 protected:
  std::string Target(const std::string& stem = "result") const {
    return folder_ / (stem + GetParam().extension);
  }
  Sheet Read(const std::string& path) const {
    Sheet sheet = GetParam().read(path);
    EXPECT_EQ(sheet.error, "");
    return sheet;
  }
  static std::map<std::pair<int, int>, std::string> Cells(const Grid& grid, std::size_t rows) {
    std::map<std::pair<int, int>, std::string> cells;
    for (std::size_t r = 0; r < std::min(rows, grid.size()); ++r)
      for (std::size_t c = 0; c < grid[r].size(); ++c)
        if (!grid[r][c].empty()) cells[{static_cast<int>(r), static_cast<int>(c)}] = grid[r][c];
    return cells;
  }
  static Grid ScanOfTen() {
    Grid grid = test::SampleGrid();
    grid.resize(1);
    for (int i = 1; i <= 10; ++i)
      grid.push_back({std::to_string(i), "10.0.0." + std::to_string(i),
                      i % 2 ? "连接成功" : "网络断开", i % 2 ? "主机-" + std::to_string(i) : "无",
                      i % 2 ? "00-11-22-33-44-0" + std::to_string(i % 10) : "无"});
    return grid;
  }

  TempFolder folder_;
};

TEST_P(Workbook, HoldsTheGridAsTextWithColumnsTwentyWide) {
  const Grid grid = test::SampleGrid();
  ExportOutcome outcome = ExportGrid(grid, Target(), grid.size());
  ASSERT_FALSE(outcome.error) << texts::ExportErrorText(*outcome.error);
  Sheet sheet = Read(Target());
  EXPECT_EQ(sheet.sheets, 1);
  EXPECT_EQ(sheet.cells, Cells(grid, grid.size()));
  EXPECT_TRUE(sheet.allText);
  const std::map<int, double> widths{{0, 20.0}, {1, 20.0}, {2, 20.0}, {3, 20.0}, {4, 20.0}};
  EXPECT_EQ(sheet.widths, widths);
}

TEST_P(Workbook, WritesTheRowsItIsGiven) {
  struct Case {
    std::uint64_t asked;
    std::size_t rows;  // grid rows that reach the sheet
  };
  const Case cases[] = {
      {11, 11}, {6, 6},  // fewer than the grid holds
      {21, 11},          // more: the rows past the grid are empty
      {1, 1},   {0, 0},
  };
  const Grid grid = ScanOfTen();
  for (const auto& c : cases) {
    ExportOutcome outcome = ExportGrid(grid, Target(), c.asked);
    ASSERT_FALSE(outcome.error) << c.asked << ": " << texts::ExportErrorText(*outcome.error);
    Sheet sheet = Read(Target());
    EXPECT_EQ(sheet.cells, Cells(grid, c.rows)) << c.asked;
    EXPECT_EQ(sheet.widths.size(), 5u) << c.asked;
  }
}

TEST_P(Workbook, NamesFromTheNetworkStayText) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const std::string longName = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                               std::string(63, 'c') + "." + std::string(61, 'd');
  ASSERT_EQ(longName.size(), 253u);
  const Case cases[] = {
      {"a|b", "a|b"},
      {"a,b", "a,b"},
      {"=1+2", "=1+2"},
      {"=HYPERLINK(\"http://x\",\"y\")", "=HYPERLINK(\"http://x\",\"y\")"},
      {"+1", "+1"},
      {"0012", "0012"},
      {"\x01\x02\x1F", "\x01\x02\x1F"},
      {"tab\tline\nreturn\rend", "tab\tline\nreturn\rend"},
      {"_x0041_", "_x0041_"},  // looks like an escape, stays as typed
      {longName, longName},
      {"张三的电脑\xF0\x9F\x98\x80", "张三的电脑\xF0\x9F\x98\x80"},
      {"PC\xFF\xC3(", "PC\xEF\xBF\xBD\xEF\xBF\xBD("},
      {std::string("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
      {" padded ", " padded "},
  };
  Grid grid = test::SampleGrid();
  grid.resize(1);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    grid.push_back({std::to_string(i + 1), "10.0.0.1", "连接成功", cases[i].name, "无"});
  ExportOutcome outcome = ExportGrid(grid, Target(), grid.size());
  ASSERT_FALSE(outcome.error) << texts::ExportErrorText(*outcome.error);
  Sheet sheet = Read(Target());
  EXPECT_TRUE(sheet.allText);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ((sheet.cells[{static_cast<int>(i + 1), 3}]), cases[i].shown) << "case " << i;
}

TEST_P(Workbook, FullRangeWithLongNamesReadsBack) {
  // Enough text that the shared strings run over several records, a cell
  // whose characters go on in the next record, and repeated texts. (freexl
  // reads a text over two records but not over three.)
  Grid grid = test::SampleGrid();
  grid.resize(1);
  for (int host = 0; host <= 255; ++host) {
    std::string name = "工作站-" + std::to_string(host) + "-" +
                       std::string(static_cast<std::size_t>(host % 37), 'x');
    if (host == 100) name = std::string(4000, 'n') + "尾";
    grid.push_back({std::to_string(host + 1), "192.168.7." + std::to_string(host),
                    host % 3 ? "连接成功" : "网络断开", name, "无"});
  }
  ExportOutcome outcome = ExportGrid(grid, Target(), grid.size());
  ASSERT_FALSE(outcome.error) << texts::ExportErrorText(*outcome.error);
  Sheet sheet = Read(Target());
  EXPECT_EQ(sheet.cells, Cells(grid, grid.size()));
}

TEST_P(Workbook, CellTooLongForTheApplicationFailsWithoutAFile) {
  Grid grid = test::SampleGrid();
  grid[1][3] = std::string(32768, 'x');
  ExportOutcome outcome = ExportGrid(grid, Target(), grid.size());
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->kind, ExportError::Kind::CellTooLong);
  EXPECT_EQ(outcome.error->path, Target()) << texts::ExportErrorText(*outcome.error);
  EXPECT_EQ(test::ListFolder(folder_.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, Workbook,
                         ::testing::Values(Format{".xls", test::ReadXls},
                                           Format{".xlsx", test::ReadXlsx}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

// Names the spreadsheet application would save under as they are: the
// format comes from the name, the name is kept.
TEST(WorkbookName, OtherNamesGetAnXlsxUnderThatName) {
  TempFolder folder, copies;
  for (const char* name : {"result.TXT", "result.txt.bak", "result"}) {
    ExportOutcome outcome =
        ExportGrid(test::SampleGrid(), folder / name, test::SampleGrid().size());
    ASSERT_FALSE(outcome.error) << name;
    EXPECT_EQ(outcome.format, ExportFormat::Xlsx);
    // openpyxl goes by the name, so it reads a copy.
    test::WriteBytes(copies / "copy.xlsx", test::ReadBytes(folder / name));
    EXPECT_EQ(test::ReadXlsx(copies / "copy.xlsx").cells.size(), 15u) << name;
  }
  EXPECT_EQ(test::ListFolder(folder.path()),
            (std::vector<std::string>{"result", "result.TXT", "result.txt.bak"}));
}

// The library writes the .xlsx and each of its parts only to files it opens
// itself; none of them may ever have a name in the temporary folder, where a
// SIGKILL would leave it and another user could watch for it. A child exports
// with TMPDIR a folder of its own, watched, or a missing folder inside it (the
// library's own temporary files would then go elsewhere: the count of parts
// shows they went through unnamed files all the same).
struct TemporaryFolderCase {
  const char* name;
  const char* tmpdir;  // within the watched folder; "" the folder itself
};

class XlsxWorkbook : public ::testing::TestWithParam<TemporaryFolderCase> {};

int partsOpened = 0;  // the child's
void CountPart(ExportStep step) {
  if (step == ExportStep::WorkbookPartOpened) ++partsOpened;
}

TEST_P(XlsxWorkbook, NamesNothingInTheTemporaryFolder) {
  TempFolder watched;
  const std::string tmpdir = watched.path() + GetParam().tmpdir;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, watched.path().c_str(), IN_CREATE | IN_MOVED_TO) < 0)
      _exit(100);
    if (setenv("TMPDIR", tmpdir.c_str(), 1) != 0) _exit(101);
    SetExportStepObserver(CountPart);
    EncodedFile file = XlsxFileBytes(test::SampleGrid(), 3);
    if (file.error || file.bytes.compare(0, 2, "PK") != 0) _exit(1);
    alignas(inotify_event) char events[8192];
    const bool named = read(watch, events, sizeof events) > 0;
    const bool left = !test::ListFolder(watched.path()).empty();
    _exit((named ? 2 : 0) | (left ? 4 : 0) | (partsOpened == 0 ? 8 : 0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  ASSERT_LT(code, 100) << "no watch on the folder (" << code << ")";
  EXPECT_FALSE(code & 1) << "the workbook was not built";
  EXPECT_FALSE(code & 2) << "a name was made in the temporary folder";
  EXPECT_FALSE(code & 4) << "something was left in the temporary folder";
  EXPECT_FALSE(code & 8) << "the library made the parts' files itself";
}

// The library writes its parts without looking at what the writes return: a
// full TMPDIR must fail the export, never give a workbook with cut parts in
// place of the old file.
TEST(XlsxWorkbookParts, AFullTemporaryFolderFailsTheExportAndKeepsTheOldFile) {
  test::SmallFileSystem tmp("64k");
  if (!tmp.error().empty()) GTEST_SKIP() << tmp.error();
  tmp.Fill("filler");
  TempFolder folder;
  const std::string target = folder / "result.xlsx";
  test::WriteBytes(target, "the previous export\r\n");
  Grid grid = test::SampleGrid();
  for (int i = 0; i < 4000; ++i)
    grid.push_back({std::to_string(i + 1),
                    "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "连接成功",
                    "HOST-" + std::to_string(i), "无"});
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setenv("TMPDIR", tmp.path().c_str(), 1) != 0) _exit(100);
    const std::optional<ExportError> error = ExportGrid(grid, target, grid.size()).error;
    if (!error) _exit(0);
    _exit(error->err == ENOSPC && error->path == target ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "0: written all the same; 2: another failure";
  EXPECT_EQ(test::ReadBytes(target), "the previous export\r\n");
  EXPECT_EQ(test::ListFolder(folder.path()), std::vector<std::string>{"result.xlsx"});
  EXPECT_EQ(test::ListFolder(tmp.path()), std::vector<std::string>{"filler"});
}

INSTANTIATE_TEST_SUITE_P(Folders, XlsxWorkbook,
                         ::testing::Values(TemporaryFolderCase{"Present", ""},
                                           TemporaryFolderCase{"Missing", "/missing"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarvent::exporting
