/*
 * Defines the option table and the functions its rows point to. A caller looks up a row with
 * FindOption and runs its apply, which checks the argument and stores it in CliOptions; an empty
 * Refusal means accepted, otherwise it holds the message for the user. Flags and echo settings use
 * templates, so a row itself names the member and the bounds. Each setter judges its own argument
 * alone and does not check whether options fit together.
 */
#include "OptionTable.h"

#include <charconv>

#include "LocalNetworkWake.h"
#include "MacArgument.h"
#include "WakeOnLan.h"

namespace zarvent::cli {
namespace {

using Refusal = std::optional<std::string>;

// Writes out only when the whole text is accepted, so a refused number leaves the earlier or
// default value in place.
Refusal SetNumber(std::string_view name, const std::string& text, int low, int high, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is no digit, so "12ms" is caught by the end
  // check; an empty text, a leading space or '+', and a number too large for int are caught by ec.
  // With bounds 0 and 10, "11" parses but is refused by the range.
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
    return "选项 " + std::string(name) + " 的数值应为 " + std::to_string(low) + " 到 " +
           std::to_string(high) + " 之间的整数: " + text;
  out = v;
  return std::nullopt;
}

// SetFormat and the completion both read this list, but SetFormat's message and the help of
// --format spell the words out, so a new format must be added there too.
struct FormatName {
  std::string_view word;
  OutputFormat format;
};

constexpr FormatName kFormats[] = {
    {"text", OutputFormat::Text},
    {"csv", OutputFormat::Csv},
    {"json", OutputFormat::Json},
};

std::vector<std::string_view> FormatWords() {
  std::vector<std::string_view> words;
  // The views point to string literals and stay valid after the vector is gone.
  for (const FormatName& f : kFormats) words.push_back(f.word);
  return words;
}

Refusal SetFormat(CliOptions& o, std::string_view name, const std::string& value) {
  // The comparison is exact, so "CSV" is refused.
  for (const FormatName& f : kFormats)
    if (value == f.word) {
      o.format = f.format;
      return std::nullopt;
    }
  return "选项 " + std::string(name) + " 应为 text、csv 或 json: " + value;
}

Refusal SetOutput(CliOptions& o, std::string_view name, const std::string& value) {
  // An empty name must be refused here, because ListDevices takes an empty output to mean that no
  // file was asked for.
  if (value.empty()) return "选项 " + std::string(name) + " 缺少文件名";
  o.output = value;
  return std::nullopt;
}

Refusal SetForget(CliOptions& o, std::string_view name, const std::string& value) {
  // RunInventoryCommand takes a filled forget as the command to run; a refused value leaves it
  // empty.
  o.forget = ParseMacArgument(value);
  if (!o.forget)
    return "选项 " + std::string(name) + " 需要单个设备的Mac地址 (如 00-1B-21-0A-0B-0C): " + value;
  return std::nullopt;
}

Refusal SetImport(CliOptions& o, std::string_view name, const std::string& value) {
  if (value.empty()) return "选项 " + std::string(name) + " 缺少文件名";
  o.importDevices = value;
  return std::nullopt;
}

Refusal SetWake(CliOptions& o, std::string_view name, const std::string& value) {
  // The MAC is tried first. Assigning even an empty result clears the MAC of an earlier call, and
  // Wake looks at wakeMac before wakeAddress, so if this runs twice the later value decides.
  o.wakeMac = ParseMacArgument(value);
  if (o.wakeMac) return std::nullopt;
  if (!wake::ParseHostAddress(value))
    return "选项 " + std::string(name) +
           " 需要单个设备的Mac地址 (如 00-1B-21-0A-0B-0C) 或IPv4主机地址: " + value;
  // The address is kept as typed: Wake parses it again and quotes it in its message.
  o.wakeAddress = value;
  return std::nullopt;
}

Refusal SetInterface(CliOptions& o, std::string_view name, const std::string& value) {
  if (!wake::IsInterfaceName(value))
    return "选项 " + std::string(name) + " 需要网络接口的名称 (如 eth0): " + value;
  o.wakeInterface = value;
  return std::nullopt;
}

// A flag's effect: one member set.
template <bool CliOptions::*member, bool value = true>
Refusal Set(CliOptions& o, std::string_view, const std::string&) {
  // The value parameter exists for options that switch something off: --no-names sets names to
  // false. Each instance is a plain function with the signature apply needs.
  o.*member = value;
  return std::nullopt;
}

// An echo setting: a whole number within its bounds.
template <int probe::EchoSettings::*field, int low, int high>
Refusal SetEcho(CliOptions& o, std::string_view name, const std::string& value) {
  // The bounds are inclusive and come from the table row: SetEcho<&E::ttl, 1, 255> refuses 0 and
  // 256. Where a help text names bounds, as for --rate, it must be changed along with them.
  return SetNumber(name, value, low, high, o.echo.*field);
}

using E = probe::EchoSettings;
using C = ArgumentCompletion;
using B = HelpBlock;

// In the order of --help and the completion's list.
const OptionSpec kOptions[] = {
    {"--timeout", nullptr, "MS", "数值", "等待回答的毫秒数, 从第一个回显请求算起 (默认 1000)",
     B::Scan, C::Nothing, SetEcho<&E::timeoutMs, 0, 600000>},
    {"--retries", nullptr, "N", "数值", "未回答时在等待期间均匀重发的次数 (默认 1, 0 = 只发一次)",
     B::Scan, C::Nothing, SetEcho<&E::retries, 0, 10>},
    {"--size", nullptr, "N", "数值", "回显数据字节数 (默认 56)", B::Scan, C::Nothing,
     SetEcho<&E::size, 0, 65500>},
    {"--ttl", nullptr, "N", "数值", "生存时间 TTL (默认 64)", B::Scan, C::Nothing,
     SetEcho<&E::ttl, 1, 255>},
    {"--rate", nullptr, "N", "数值",
     "每秒最多发出的ARP请求数 (1 到 10000, 默认 4000); 能发ARP时,\n"
     "同一链路上的地址先用ARP询问, 只向有ARP应答的地址发回显请求",
     B::Scan, C::Nothing, SetEcho<&E::arpRequestsPerSecond, 1, 10000>},
    {"--format", nullptr, "F", "格式", "输出格式: text (默认), csv (RFC 4180, UTF-8), json",
     B::Scan, C::Words, SetFormat, FormatWords},
    {"--alive", nullptr, nullptr, nullptr, "只列出能Ping通的主机", B::Scan, C::NoArgument,
     Set<&CliOptions::aliveOnly>},
    {"--present", nullptr, nullptr, nullptr,
     "只列出在用的地址: 能Ping通的, 以及不响应Ping但有ARP应答的", B::Scan, C::NoArgument,
     Set<&CliOptions::presentOnly>},
    {"--no-names", "-n", nullptr, nullptr,
     "不查询计算机名称 (DNS/hosts、NetBIOS、mDNS), 也不询问主机\n"
     "提供的服务; Mac地址照常; 设备类型只凭厂商和TTL",
     B::Scan, C::NoArgument, Set<&CliOptions::names, false>},
    {"--localnet", nullptr, nullptr, nullptr,
     "扫描本机各个已启用接口 (不含回环) 的IPv4网络, 不含网络和\n"
     "广播地址; 大于 /16 的网络不扫描, 并给出提示",
     B::Scan, C::NoArgument, Set<&CliOptions::localnet>},
    {"--vendor", nullptr, nullptr, nullptr,
     "加一列: Mac地址的厂商 (IEEE 登记, 未知时为空)\n"
     "和设备类型 (打印机、电脑、手机/平板等, 未知时为空)",
     B::Scan, C::NoArgument, Set<&CliOptions::vendor>},
    {"--output", "-o", "FILE", "文件名",
     "把结果导出到文件: .txt 为文本 (每格后加\"|\"),\n"
     ".xls 为 Excel2003 工作簿, 其他为 Excel2007 工作簿",
     B::Scan, C::File, SetOutput},
    {"--version", "-V", nullptr, nullptr, "显示程序名称和版本", B::Scan, C::NoArgument,
     Set<&CliOptions::version>, nullptr, true},
    {"--help", "-h", nullptr, nullptr, "显示本帮助", B::Scan, C::NoArgument, Set<&CliOptions::help>,
     nullptr, true},
    {"--changes", nullptr, nullptr, nullptr, "只输出变化: 新设备、换地址和已离线的设备",
     B::Inventory, C::NoArgument, Set<&CliOptions::changesOnly>},
    {"--fail-on-new", nullptr, nullptr, nullptr, "发现新设备 (从未见过的Mac地址) 时以状态 7 退出",
     B::Inventory, C::NoArgument, Set<&CliOptions::failOnNew>},
    {"--no-record", nullptr, nullptr, nullptr, "扫描但不读也不写设备清单", B::Inventory,
     C::NoArgument, Set<&CliOptions::noRecord>},
    {"--devices", nullptr, nullptr, nullptr,
     "列出设备清单 (可与 --format、--output 一起用), 不扫描", B::Inventory, C::NoArgument,
     Set<&CliOptions::listDevices>},
    {"--forget", nullptr, "MAC", "Mac地址", "从设备清单中删除该设备, 不扫描", B::Inventory,
     C::Nothing, SetForget},
    {"--wake", nullptr, "MAC|IP", "Mac地址或IP地址",
     "向设备最后所在的本地网络广播网络唤醒包 (UDP 端口 9);\n"
     "给出IP地址时, Mac地址取自设备清单; 不扫描;\n"
     "设备清单中没有的Mac地址: 发往本机每个本地网络;\n"
     "只发往本机网卡地址所在网段 (前缀 /8 到 /29) 的定向广播,\n"
     "否则 (只有路由、点对点链路、环回等) 以状态 2 退出, 不发送",
     B::Inventory, C::Nothing, SetWake},
    {"--interface", nullptr, "NAME", "网络接口名称",
     "与 --wake 一起用: 只在该网络接口 (须已启用) 的本地网络上\n"
     "广播唤醒包, 不论设备最后在哪个网络",
     B::Inventory, C::Nothing, SetInterface},
    {"--import-devices", nullptr, "FILE", "文件名",
     "从CSV文件导入设备的命名和备注, 不扫描: 第一行为标题行,\n"
     "按列名取 mac、label (命名, 最多 64 字) 和 note (备注, 最多 1000 字),\n"
     "其他列不用 (--devices --format csv 的输出可直接导入); UTF-8 (可带 BOM)\n"
     "或 GB18030 编码; 有一行有误则整个文件不导入, 列出各行的问题;\n"
     "清单中没有的Mac地址连同命名一起加入清单",
     B::Inventory, C::File, SetImport},
};

}  // namespace

std::span<const OptionSpec> CliOptionTable() { return kOptions; }

// Abbreviations are not matched, and "--timeout=5" finds nothing unless the caller cuts off the
// value first. The result points into the table and must not be freed.
const OptionSpec* FindOption(std::string_view name) {
  // shortName is tested before it is compared, since building a string_view from a null pointer is
  // undefined.
  for (const OptionSpec& option : kOptions)
    if (name == option.name || (option.shortName && name == option.shortName)) return &option;
  return nullptr;
}

}  // namespace zarvent::cli
