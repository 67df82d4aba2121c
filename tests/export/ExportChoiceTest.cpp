// Which file a chosen name gets, and which grids are worth exporting.
#include <gtest/gtest.h>

#include "ExportFormat.h"
#include "ExportGrid.h"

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

TEST(ExportChoice, OnlyAGridWithResultRowsIsExported) {
  EXPECT_FALSE(HasRowsToExport({}));
  EXPECT_FALSE(HasRowsToExport({{"序号", "IP地址", "状态", "计算机名称", "Mac地址"}}));
  EXPECT_TRUE(HasRowsToExport(Grid{{"序号", "IP地址", "状态", "计算机名称", "Mac地址"},
                                   {"1", "10.0.0.1", "网络断开", "无", "无"}}));
}

}  // namespace
}  // namespace zarvent::exporting
