#pragma once
// The command line's words for refused targets and for a local network left
// out of "--localnet": the texts quote what the user or an interface gave,
// cut short and without control bytes.
#include <string>

#include "LocalNetworks.h"
#include "RangeValidation.h"
#include "TargetList.h"

namespace zarvent::texts {

// The range fields' refusal, as the original tool words it ("IP地址不能为空!").
std::string RangeErrorText(scan::RangeProblem problem);

// "无效的目标: 10.1.2.300 (每段应为 0 到 255)" and the like.
std::string TargetErrorText(const scan::TargetError& error);

}  // namespace zarvent::texts

namespace zarvent::scan {

// The one line telling the user a network was left out, and what to do.
std::string TooLargeMessage(const LocalNetwork& network);

}  // namespace zarvent::scan
