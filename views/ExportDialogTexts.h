#pragma once
// The texts and settings of the export dialogs and messages.
#include <array>
#include <string_view>

namespace zarvent::views {

// Shown, with an empty title and the error icon, whenever a workbook export fails.
inline constexpr char kWorkbookFailureMessage[] = "无法创建Xls文件，请确认是否安装了EXCEL.";

// The save dialog's choices as the program has always listed them.
struct DialogChoice {
  std::string_view label;
  std::string_view pattern;
};
inline constexpr std::array<DialogChoice, 3> kDialogChoices{{
    {"TextFile(*.txt)", "*.txt"},
    {"Excel2003格式文件", "*.xls"},
    {"Excel2007格式文件", "*.xlsx"},
}};

}  // namespace zarvent::views
