/*
 * Turns the arguments of zarvent-scan into a CliOptions or one usage error, and writes the help
 * and version texts. ParseCliOptions first walks the arguments, letting each option's table entry
 * apply itself and collecting the rest as targets, and checks combinations only after the walk, so
 * the order of options does not matter to those checks. The first error found ends the parse. Help
 * takes its option lines from the same table, so parser and help know the same names.
 */
#include "CliOptions.h"

#include <algorithm>

#include "OptionTable.h"

namespace zarvent::cli {
namespace {

// The option an argument names, and its argument when given in the same
// argument ("--timeout=500"); nullptr when it names none.
const OptionSpec* OptionOf(const std::string& arg, std::optional<std::string>& inlineValue) {
  if (const OptionSpec* option = FindOption(arg)) return option;
  // Only the first equals sign splits: "--timeout=500" gives the name "--timeout" and the value
  // "500", and a value may hold further signs. "--name=" gives an empty value that is still
  // present, so the next argument is not taken for it. An option without an argument is not
  // matched in this form.
  const std::size_t equals = arg.find('=');
  if (arg.rfind("--", 0) != 0 || equals == std::string::npos) return nullptr;
  const OptionSpec* option = FindOption(std::string_view(arg).substr(0, equals));
  if (!option || !option->argument) return nullptr;
  inlineValue = arg.substr(equals + 1);
  return option;
}

// An option and its text in --help: the option column 16 wide, the text's
// lines beside and under it; an option too wide for the column stands on a
// line of its own.
std::string HelpLines(const OptionSpec& option) {
  constexpr std::size_t kColumn = 16;
  const std::string indent(2 + kColumn, ' ');
  std::string label = option.shortName ? std::string(option.shortName) + ", " : std::string();
  label += option.name;
  if (option.argument) label += std::string(" ") + option.argument;
  std::string out = "  " + label;
  // At least two spaces must part label and text: a label of 14 characters is padded to 16 and
  // shares its line, one of 15 stands alone.
  if (label.size() + 2 <= kColumn)
    out += std::string(kColumn - label.size(), ' ');
  else
    out += "\n" + indent;
  const std::string_view help = option.help;
  // The bound is inclusive so that an empty help text still ends its line.
  for (std::size_t start = 0; start <= help.size();) {
    const std::size_t end = std::min(help.find('\n', start), help.size());
    if (start != 0) out += indent;
    out += std::string(help.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return out;
}

std::string HelpBlockText(HelpBlock block) {
  std::string out;
  for (const OptionSpec& option : CliOptionTable())
    if (option.block == block) out += HelpLines(option);
  return out;
}

}  // namespace

bool IsRangeForm(const std::vector<std::string>& positional) {
  // Host numbers never hold a dot or a slash; addresses, ranges and CIDR
  // blocks always do.
  auto isHostField = [](const std::string& t) {
    return t.find_first_of("./") == std::string::npos;
  };
  return positional.size() == 3 && isHostField(positional[1]) && isHostField(positional[2]);
}

std::variant<CliOptions, CliUsageError> ParseCliOptions(const std::vector<std::string>& args) {
  CliOptions o;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // Everything after "--" is a target, even a word that begins with a dash.
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    std::optional<std::string> value;
    const OptionSpec* option = OptionOf(a, value);
    if (!option) {
      if (a.size() > 1 && a[0] == '-' && a[1] == '-') return CliUsageError{"未知选项: " + a};
      positional.push_back(a);
      continue;
    }
    if (option->argument && !value) {
      if (i + 1 >= args.size())
        return CliUsageError{"选项 " + std::string(option->name) + " 缺少" + option->missing};
      // The next argument is taken as it stands, even if it looks like an option; advancing i
      // keeps it from being parsed again.
      value = args[++i];
    }
    if (auto refused = option->apply(o, option->name, value.value_or("")))
      return CliUsageError{*refused};
    // Returning here leaves later arguments unread and skips the checks of combinations below;
    // errors in earlier arguments have already been reported.
    if (option->endsCommandLine) return o;
  }
  // A MAC and an address both come from --wake, so together they count as one command; --devices
  // with --forget counts two and is refused.
  const int commands = int(o.listDevices) + int(o.forget.has_value()) +
                       int(o.wakeMac || o.wakeAddress) + int(o.importDevices.has_value());
  if (commands > 1)
    return CliUsageError{"选项 --devices、--forget、--wake 和 --import-devices 一次只能用一个"};
  // This has to come before the return for a single command, or --devices with --interface would
  // be accepted.
  if (o.wakeInterface && !(o.wakeMac || o.wakeAddress))
    return CliUsageError{"选项 --interface 只能与 --wake 一起使用"};
  if (commands == 1) {
    if (!positional.empty() || o.localnet)
      return CliUsageError{
          "选项 --devices、--forget、--wake 和 --import-devices 不能与扫描目标一起使用"};
    return o;
  }
  if (o.noRecord && (o.changesOnly || o.failOnNew))
    return CliUsageError{"选项 --no-record 不能与 --changes 或 --fail-on-new 一起使用"};
  if (o.changesOnly && o.format != OutputFormat::Text)
    return CliUsageError{"选项 --changes 只输出文本, 不能与 --format csv 或 json 一起使用"};
  // Own networks alone are enough to scan, so this return must precede the error for missing
  // targets; targets stays empty then.
  if (positional.empty() && o.localnet) return o;
  if (positional.empty())
    return CliUsageError{"缺少扫描目标: IP组 起始主机号 结束主机号, 或 CIDR、范围、地址"};
  o.targets = positional;
  o.rangeForm = IsRangeForm(positional);
  if (o.rangeForm && o.localnet)
    return CliUsageError{
        "选项 --localnet 只能与 CIDR、范围或地址一起使用, 不能与 IP组 起始主机号 "
        "结束主机号 一起使用"};
  // The three words are copied as text beside targets; whether they are valid numbers is not
  // checked here.
  if (o.rangeForm) {
    o.prefix = positional[0];
    o.first = positional[1];
    o.last = positional[2];
  }
  return o;
}

std::string CliVersionText() { return "zarvent-scan " ZARVENT_VERSION "\n"; }

// Option lines come from the table, each under its block, but the exit statuses are typed out here
// and must be kept in step with ExitStatus.h by hand.
std::string CliHelpText() {
  return "用法: zarvent-scan [选项] IP组 起始主机号 结束主机号\n"
         "      zarvent-scan [选项] 目标...\n"
         "      zarvent-scan [选项] --localnet [目标...]\n"
         "Ping 一段IPv4地址，并列出每个地址的状态、计算机名称和Mac地址。\n"
         "  例: zarvent-scan 192.168.1 1 254\n"
         "      zarvent-scan 10.1.2.0/24 10.1.3.5-10.1.3.80 10.1.4.7\n"
         "目标: CIDR (10.1.2.0/24, 不含网络和广播地址), 范围 (10.1.2.5-10.1.2.80),\n"
         "      单个地址; 可用逗号分隔; 重复的只扫描一次; 一次最多 65536 个地址 (/16)。\n"
         "\n"
         "选项:\n" +
         HelpBlockText(HelpBlock::Scan) +
         "\n"
         "设备清单 (按Mac地址记录每次完整扫描见到的设备, 见 --devices):\n" +
         HelpBlockText(HelpBlock::Inventory) +
         "  清单文件: $XDG_STATE_HOME/zarvent/devices.db (默认 ~/.local/state/zarvent/devices.db)\n"
         "\n"
         "退出状态: 0 完成, 2 输入有误 (--wake 被拒绝时也是 2, 不发送), 3 没有ICMP权限,\n"
         "          4 导出失败, 5 本机资源不足 (线程、文件描述符、内存等)\n"
         "          6 结果未能全部写到标准输出 (--output 的文件照常写入)\n"
         "          7 发现新设备 (仅用 --fail-on-new 时)\n"
         "          8 设备清单无法使用 (用 --changes、--fail-on-new、--devices、--forget、\n"
         "            --wake 或 --import-devices 时; 扫描结果照常输出)\n";
}

}  // namespace zarvent::cli
