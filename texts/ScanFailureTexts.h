#pragma once
// The words for a local failure that ended a scan, the same in the window's
// "Error:" box and on the command line's standard error.
#include <string>

#include "ScanFailure.h"

namespace zarvent::texts {

// Where the scan failed, then the system error in the program's own words
// (SystemErrorText): "无法开始检测: ", "Ping失败: ", "无法读取邻居表: ",
// "无法创建查询线程: ", "无法查询计算机名称 (ADDRESS): ",
// "无法查询Mac地址 (ADDRESS): ".
std::string ScanErrorText(const scan::ScanFailure& failure);

}  // namespace zarvent::texts
