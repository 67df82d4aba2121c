#pragma once
// Why a name or note for a device was refused, in the same words in the
// window and on the command line.
#include <string>

#include "DeviceLabel.h"

namespace zarvent::texts {

// What is wrong, without saying that nothing was saved: "名称超过64个字符",
// for a line of an import's report.
std::string LabelProblemText(inventory::LabelProblem problem);

// What is wrong and that nothing was saved: "名称超过64个字符，未保存。".
std::string LabelRefusedText(inventory::LabelProblem problem);

}  // namespace zarvent::texts
