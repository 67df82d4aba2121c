/*
 * Words the reason a device's name or note is refused; LabelProblemText's phrase has no full stop,
 * so LabelRefusedText can continue it.
 */
#include "LabelTexts.h"

namespace zarvent::texts {

std::string LabelProblemText(inventory::LabelProblem problem) {
  using inventory::LabelProblem;
  switch (problem) {
    case LabelProblem::LabelTooLong:
      // Taken from the constant, so the message follows a changed limit.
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

}  // namespace zarvent::texts
