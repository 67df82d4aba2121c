// Which file a chosen name gets, how many rows the main window's workbook
// takes from its fields, and what the dialog keeps afterwards.
#include <gtest/gtest.h>

#include "ExportFormat.h"
#include "ExportGrid.h"
#include "Exporter.h"
#include "RowRange.h"

namespace zarvent::exporting {
namespace {

TEST(ExportChoice, ExtensionAndFormatFollowTheName) {
  struct Case {
    const char* name;
    const char* extension;
    ExportFormat format;
  };
  const Case cases[] = {
      {"result.txt", ".txt", ExportFormat::Text},
      {"/home/user/result.txt", ".txt", ExportFormat::Text},
      {"result.TXT", ".TXT", ExportFormat::Xlsx},  // case counts for ".txt"
      {"result.Txt", ".Txt", ExportFormat::Xlsx},
      {"result.txt.bak", ".bak", ExportFormat::Xlsx},
      {"result", "", ExportFormat::Xlsx},
      {"result.", ".", ExportFormat::Xlsx},
      {"/data/v1.txt/result", "", ExportFormat::Xlsx},  // the dot is in a folder name
      {"a.txt:b", "", ExportFormat::Xlsx},
      {"a.txt\\b", "", ExportFormat::Xlsx},
      {"result.xls", ".xls", ExportFormat::Xls},
      {"RESULT.XLS", ".XLS", ExportFormat::Xls},  // case does not count for ".xls"
      {"result.xLs", ".xLs", ExportFormat::Xls},
      {"result.xls.txt", ".txt", ExportFormat::Text},
      {"result.xlsx", ".xlsx", ExportFormat::Xlsx},
      {"result.xlsb", ".xlsb", ExportFormat::Xlsx},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExtension(c.name), c.extension) << c.name;
    EXPECT_EQ(ChooseExportFormat(c.name), c.format) << c.name;
  }
}

TEST(ExportChoice, MainWindowRowCountFromTheHostFields) {
  struct Case {
    const char* first;
    const char* last;
    std::optional<std::uint64_t> rows;
  };
  const Case cases[] = {
      {"1", "10", 11},
      {"1", "5", 6},
      {"1", "20", 21},
      {"5", "5", 2},
      {"5", "4", 1},  // n = 0: the header row alone
      {"5", "3", 0},  // negative: no row at all
      {"0", "255", 257},
      {" 1\t",
       "\x01"
       "3 ",
       4},  // blanks and control characters around are dropped
      {"007", "010", 5},
      {"$A", "0x0F", 7},  // the run time's hexadecimal forms are whole numbers too
      {"-2147483648", "2147483647", 4294967297ULL},
      {"", "5", std::nullopt},
      {"1", "", std::nullopt},
      {"1", "abc", std::nullopt},
      {"1.5", "3", std::nullopt},
      {"1", "2147483648", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MainWindowRowCount(c.first, c.last), c.rows) << c.first << " " << c.last;
}

TEST(ExportChoice, DialogKeepsTheNameOnlyAfterTheseFailures) {
  struct Case {
    ExportWindow window;
    ExportFormat format;
    bool failed;
    bool keep;
  };
  const Case cases[] = {
      {ExportWindow::Main, ExportFormat::Text, false, false},
      {ExportWindow::Main, ExportFormat::Xlsx, false, false},
      {ExportWindow::Classified, ExportFormat::Xls, false, false},
      {ExportWindow::Main, ExportFormat::Text, true, true},
      {ExportWindow::Classified, ExportFormat::Text, true, true},
      {ExportWindow::Main, ExportFormat::Xls, true, false},
      {ExportWindow::Main, ExportFormat::Xlsx, true, false},
      {ExportWindow::Classified, ExportFormat::Xls, true, true},
      {ExportWindow::Classified, ExportFormat::Xlsx, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeepDialogFileName(c.window, c.format, c.failed), c.keep)
        << static_cast<int>(c.window) << " " << static_cast<int>(c.format) << " " << c.failed;
}

TEST(ExportChoice, OnlyAGridWithResultRowsIsExported) {
  EXPECT_FALSE(HasRowsToExport({}));
  EXPECT_FALSE(HasRowsToExport({{"序号", "IP地址", "状态", "计算机名称", "Mac地址"}}));
  EXPECT_TRUE(HasRowsToExport(MakeGrid({{"序号", "IP地址", "状态", "计算机名称", "Mac地址"},
                                        {"1", "10.0.0.1", "网络断开", "无", "无"}})));
}

}  // namespace
}  // namespace zarvent::exporting
