#include "TargetTexts.h"

#include <algorithm>
#include <string_view>

namespace zarvent::texts {

std::string RangeErrorText(scan::RangeProblem problem) {
  switch (problem) {
    case scan::RangeProblem::NoPrefix: return "IP地址不能为空!";
    case scan::RangeProblem::NoHostNumber: return "IP后缀地址不能为空!";
    case scan::RangeProblem::NotDigits: return "请输入数字!";
    case scan::RangeProblem::NotAnAddress: return "请输入合法的IP地址!";
    case scan::RangeProblem::EndBeforeStart: return "结束IP地址应大于起始IP地址!";
  }
  return {};
}
namespace {

// A message quotes what the user typed; scripts may pass anything, so the text
// is cut short and control bytes cannot move the cursor or clear the screen.
std::string Shown(std::string_view text) {
  constexpr std::size_t kMaxShown = 64;
  bool cut = text.size() > kMaxShown;
  if (cut) {
    std::size_t end = kMaxShown;
    // Back off to the start of a UTF-8 sequence rather than split one.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
  }
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  if (cut) shown += "…";
  return shown;
}

std::string WhyText(scan::TargetError::Why why) {
  using Why = scan::TargetError::Why;
  switch (why) {
    case Why::NotAnAddress:
      return "应为点分十进制的 IPv4 地址, 如 192.168.1.10";
    case Why::PartTooLarge:
      return "每段应为 0 到 255";
    case Why::LeadingZero:
      return "不接受前导零, 以免被当作八进制";
    case Why::BadPrefixLength:
      return "前缀长度应为 0 到 32";
    case Why::ReversedRange:
      return "起始地址大于结束地址";
    case Why::MissingAddress:
      return "缺少地址";
  }
  return {};
}

}  // namespace

std::string TargetErrorText(const scan::TargetError& error) {
  using Problem = scan::TargetError::Problem;
  switch (error.problem) {
    case Problem::NoTargets:
      return "缺少扫描目标";
    case Problem::EmptyItem:
      return "目标列表有空项: \"" + Shown(error.text) + "\"";
    case Problem::BadItem: {
      std::string why = WhyText(error.why);
      if (!error.part.empty()) why = Shown(error.part) + ": " + why;
      return "无效的目标: " + Shown(error.text) + " (" + why + ")";
    }
    case Problem::TooMany:
      return "目标过多: 共 " + std::to_string(error.count) + " 个地址, 一次最多 " +
             std::to_string(scan::kMaxTargetAddresses) + " 个 (一个 /16)";
  }
  return {};
}

}  // namespace zarvent::texts

namespace zarvent::scan {

std::string TooLargeMessage(const LocalNetwork& network) {
  // Interface names may hold control bytes; none reaches the terminal.
  std::string name = network.interface;
  std::replace_if(
      name.begin(), name.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return "接口 " + name + " 的网络 " + CidrText(network) + " 大于 /" +
         std::to_string(kMinLocalPrefixLength) + "，未扫描；请直接输入要扫描的范围";
}

}  // namespace zarvent::scan
