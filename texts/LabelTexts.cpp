#include "LabelTexts.h"

namespace zarvent::texts {

std::string LabelProblemText(inventory::LabelProblem problem) {
  using inventory::LabelProblem;
  switch (problem) {
    case LabelProblem::LabelTooLong:
      return "名称超过" + std::to_string(inventory::kMaxLabelCodePoints) + "个字符";
    case LabelProblem::NoteTooLong:
      return "备注超过" + std::to_string(inventory::kMaxNoteCodePoints) + "个字符";
    case LabelProblem::NotUtf8:
      return "名称或备注不是有效的UTF-8文本";
    case LabelProblem::Invisible:
      return "名称或备注含有不可见字符或改变文字方向的字符（名称也不能只有空格）";
  }
  return "名称或备注无效";
}

std::string LabelRefusedText(inventory::LabelProblem problem) {
  return LabelProblemText(problem) + "，未保存。";
}

std::string ImportProblemText(inventory::ImportProblem problem) {
  using inventory::ImportProblem;
  switch (problem) {
    case ImportProblem::TooLarge:
      return "文件超过 " + std::to_string(inventory::kMaxImportBytes / (1024 * 1024)) + " MB";
    case ImportProblem::NotText:
      return "文件既不是UTF-8也不是GB18030编码的文本";
    case ImportProblem::Malformed:
      return "不是有效的CSV (引号不配对或位置不对)";
    case ImportProblem::TooManyRows:
      return "超过 " + std::to_string(inventory::kMaxImportRows) + " 行设备";
    case ImportProblem::FieldTooLong:
      return "字段超过 " + std::to_string(inventory::kMaxImportFieldBytes) + " 字节";
    case ImportProblem::NoHeader:
      return "第一行应为标题行, 含 mac 列和 label 或 note 列";
    case ImportProblem::BadMac:
      return "Mac地址无效";
    case ImportProblem::DuplicateMac:
      return "Mac地址与前面的行重复";
    case ImportProblem::LabelTooLong:
      return LabelProblemText(inventory::LabelProblem::LabelTooLong);
    case ImportProblem::NoteTooLong:
      return LabelProblemText(inventory::LabelProblem::NoteTooLong);
    case ImportProblem::Invisible:
      return LabelProblemText(inventory::LabelProblem::Invisible);
  }
  return "无效";
}

std::string ImportRefusedText(const std::string& file,
                              const std::vector<inventory::ImportFault>& faults,
                              std::size_t maxListed) {
  std::string text = file + " 未导入，设备清单未改动：";
  for (std::size_t i = 0; i < faults.size() && i < maxListed; ++i) {
    text += "\n";
    if (faults[i].line > 0) text += "第 " + std::to_string(faults[i].line) + " 行：";
    text += ImportProblemText(faults[i].problem);
  }
  if (faults.size() > maxListed)
    text += "\n另有 " + std::to_string(faults.size() - maxListed) + " 处问题未列出";
  return text;
}

std::string ImportDoneText(const inventory::ImportCounts& counts) {
  return "已导入：命名 " + std::to_string(counts.named) + " 台设备，新增 " +
         std::to_string(counts.added) + " 台，未变 " + std::to_string(counts.unchanged) + " 台";
}

std::string ImportFullText(const std::string& file) {
  return file + " 未导入，设备清单未改动：设备清单最多记录 " +
         std::to_string(inventory::kMaxDevices) + " 台设备";
}

}  // namespace zarvent::texts
