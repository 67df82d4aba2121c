#pragma once
// Why a name or note for a device was refused, in the same words in the
// window and on the command line.
#include <cstddef>
#include <string>
#include <vector>

#include "DeviceLabel.h"
#include "LabelImport.h"

namespace zarvent::texts {

// What is wrong, without saying that nothing was saved: "名称超过64个字符",
// for a line of an import's report.
std::string LabelProblemText(inventory::LabelProblem problem);

// What is wrong and that nothing was saved: "名称超过64个字符，未保存。".
std::string LabelRefusedText(inventory::LabelProblem problem);

// Why a row or the file of an import was refused: "Mac地址无效".
std::string ImportProblemText(inventory::ImportProblem problem);

// An import refused whole, a line per fault ("第 3 行：Mac地址无效"; the
// file's own faults without a line), at most maxListed of them and then
// how many more, under a first line saying that nothing was imported:
// "FILE 未导入，设备清单未改动：".
std::string ImportRefusedText(const std::string& file,
                              const std::vector<inventory::ImportFault>& faults,
                              std::size_t maxListed);

// "已导入：命名 3 台设备，新增 1 台，未变 5 台".
std::string ImportDoneText(const inventory::ImportCounts& counts);

// The inventory would pass its bound of devices: nothing imported.
std::string ImportFullText(const std::string& file);

}  // namespace zarvent::texts
