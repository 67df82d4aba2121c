#include "CliOptions.h"

#include <charconv>

#include "MacArgument.h"
#include "WakeOnLan.h"

namespace zarvent::cli {
namespace {

bool ParseNumber(const std::string& text, int low, int high, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

struct NumberOption {
  const char* name;
  int low, high;
  int probe::EchoSettings::*field;
};

constexpr NumberOption kNumberOptions[] = {
    {"--timeout", 0, 600000, &probe::EchoSettings::timeoutMs},
    {"--size", 0, 65500, &probe::EchoSettings::size},
    {"--ttl", 1, 255, &probe::EchoSettings::ttl},
    {"--retries", 0, 10, &probe::EchoSettings::retries},
    {"--rate", 1, 10000, &probe::EchoSettings::arpRequestsPerSecond},
};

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
    if (a == "--help" || a == "-h") {
      o.help = true;
      return o;
    }
    if (a == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (a == "--output" || a == "-o") {
      if (i + 1 >= args.size() || args[i + 1].empty())
        return CliUsageError{"选项 --output 缺少文件名"};
      o.output = args[++i];
      continue;
    }
    if (a == "--alive") {
      o.aliveOnly = true;
      continue;
    }
    if (a == "--present") {
      o.presentOnly = true;
      continue;
    }
    if (a == "--no-names" || a == "-n") {
      o.names = false;
      continue;
    }
    if (a == "--localnet") {
      o.localnet = true;
      continue;
    }
    if (a == "--vendor") {
      o.vendor = true;
      continue;
    }
    if (a == "--changes") {
      o.changesOnly = true;
      continue;
    }
    if (a == "--fail-on-new") {
      o.failOnNew = true;
      continue;
    }
    if (a == "--no-record") {
      o.noRecord = true;
      continue;
    }
    if (a == "--devices") {
      o.listDevices = true;
      continue;
    }
    if (a == "--forget" || a.rfind("--forget=", 0) == 0) {
      std::string value;
      if (a == "--forget") {
        if (i + 1 >= args.size()) return CliUsageError{"选项 --forget 缺少Mac地址"};
        value = args[++i];
      } else {
        value = a.substr(9);
      }
      o.forget = ParseMacArgument(value);
      if (!o.forget)
        return CliUsageError{"选项 --forget 需要单个设备的Mac地址 (如 00-1B-21-0A-0B-0C): " +
                             value};
      continue;
    }
    if (a == "--wake" || a.rfind("--wake=", 0) == 0) {
      std::string value;
      if (a == "--wake") {
        if (i + 1 >= args.size()) return CliUsageError{"选项 --wake 缺少Mac地址或IP地址"};
        value = args[++i];
      } else {
        value = a.substr(7);
      }
      o.wakeMac = ParseMacArgument(value);
      if (!o.wakeMac) {
        if (!wake::ParseHostAddress(value))
          return CliUsageError{
              "选项 --wake 需要单个设备的Mac地址 (如 00-1B-21-0A-0B-0C) 或IPv4主机地址: " + value};
        o.wakeAddress = value;
      }
      continue;
    }
    if (a == "--format" || a.rfind("--format=", 0) == 0) {
      std::string value;
      if (a == "--format") {
        if (i + 1 >= args.size()) return CliUsageError{"选项 --format 缺少格式"};
        value = args[++i];
      } else {
        value = a.substr(9);
      }
      if (value == "text")
        o.format = OutputFormat::Text;
      else if (value == "csv")
        o.format = OutputFormat::Csv;
      else if (value == "json")
        o.format = OutputFormat::Json;
      else
        return CliUsageError{"选项 --format 应为 text、csv 或 json: " + value};
      continue;
    }
    if (a.rfind("--output=", 0) == 0) {
      o.output = a.substr(9);
      if (o.output.empty()) return CliUsageError{"选项 --output 缺少文件名"};
      continue;
    }
    const NumberOption* matched = nullptr;
    std::string value;
    for (const auto& opt : kNumberOptions) {
      std::string name = opt.name;
      if (a == name) {
        if (i + 1 >= args.size()) return CliUsageError{"选项 " + name + " 缺少数值"};
        value = args[++i];
        matched = &opt;
      } else if (a.rfind(name + "=", 0) == 0) {
        value = a.substr(name.size() + 1);
        matched = &opt;
      }
      if (matched) break;
    }
    if (matched) {
      if (!ParseNumber(value, matched->low, matched->high, o.echo.*(matched->field)))
        return CliUsageError{std::string("选项 ") + matched->name + " 的数值应为 " +
                             std::to_string(matched->low) + " 到 " + std::to_string(matched->high) +
                             " 之间的整数: " + value};
      continue;
    }
    if (a.size() > 1 && a[0] == '-' && a[1] == '-') return CliUsageError{"未知选项: " + a};
    positional.push_back(a);
  }
  const int commands =
      int(o.listDevices) + int(o.forget.has_value()) + int(o.wakeMac || o.wakeAddress);
  if (commands > 1) return CliUsageError{"选项 --devices、--forget 和 --wake 一次只能用一个"};
  if (commands == 1) {
    if (!positional.empty() || o.localnet)
      return CliUsageError{"选项 --devices、--forget 和 --wake 不能与扫描目标一起使用"};
    return o;
  }
  if (o.noRecord && (o.changesOnly || o.failOnNew))
    return CliUsageError{"选项 --no-record 不能与 --changes 或 --fail-on-new 一起使用"};
  if (o.changesOnly && o.format != OutputFormat::Text)
    return CliUsageError{"选项 --changes 只输出文本, 不能与 --format csv 或 json 一起使用"};
  if (positional.empty() && o.localnet) return o;
  if (positional.empty())
    return CliUsageError{"缺少扫描目标: IP组 起始主机号 结束主机号, 或 CIDR、范围、地址"};
  o.targets = positional;
  o.rangeForm = IsRangeForm(positional);
  if (o.rangeForm && o.localnet)
    return CliUsageError{
        "选项 --localnet 只能与 CIDR、范围或地址一起使用, 不能与 IP组 起始主机号 "
        "结束主机号 一起使用"};
  if (o.rangeForm) {
    o.prefix = positional[0];
    o.first = positional[1];
    o.last = positional[2];
  }
  return o;
}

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
         "选项:\n"
         "  --timeout MS    等待回答的毫秒数, 从第一个回显请求算起 (默认 1000)\n"
         "  --retries N     未回答时在等待期间均匀重发的次数 (默认 1, 0 = 只发一次)\n"
         "  --size N        回显数据字节数 (默认 56)\n"
         "  --ttl N         生存时间 TTL (默认 64)\n"
         "  --rate N        每秒最多发出的ARP请求数 (1 到 10000, 默认 4000); 能发ARP时,\n"
         "                  同一链路上的地址先用ARP询问, 只向有ARP应答的地址发回显请求\n"
         "  --format F      输出格式: text (默认), csv (RFC 4180, UTF-8), json\n"
         "  --alive         只列出能Ping通的主机\n"
         "  --present       只列出在用的地址: 能Ping通的, 以及不响应Ping但有ARP应答的\n"
         "  -n, --no-names  不查询计算机名称 (DNS/hosts、NetBIOS、mDNS); Mac地址照常\n"
         "                  , 也不询问主机提供的服务; 设备类型只凭厂商和TTL\n"
         "  --localnet      扫描本机各个已启用接口 (不含回环) 的IPv4网络, 不含网络和\n"
         "                  广播地址; 大于 /16 的网络不扫描, 并给出提示\n"
         "  --vendor        加一列: Mac地址的厂商 (IEEE 登记, 未知时为空)\n"
         "                  和设备类型 (打印机、电脑、手机/平板等, 未知时为空)\n"
         "  --output FILE   把结果导出到文件: .txt 为文本 (每格后加\"|\"),\n"
         "                  .xls 为 Excel2003 工作簿, 其他为 Excel2007 工作簿\n"
         "  --help          显示本帮助\n"
         "\n"
         "设备清单 (按Mac地址记录每次完整扫描见到的设备, 见 --devices):\n"
         "  --changes       只输出变化: 新设备、已移动 (换了地址) 和已离线的设备\n"
         "  --fail-on-new   发现新设备 (从未见过的Mac地址) 时以状态 7 退出\n"
         "  --no-record     扫描但不读也不写设备清单\n"
         "  --devices       列出设备清单 (可与 --format 一起用), 不扫描\n"
         "  --forget MAC    从设备清单中删除该设备, 不扫描\n"
         "  --wake MAC|IP   向设备最后所在的本地网络广播网络唤醒包 (UDP 端口 9);\n"
         "                  给出IP地址时, Mac地址取自设备清单; 不扫描\n"
         "  清单文件: $XDG_STATE_HOME/zarvent/devices.db (默认 ~/.local/state/zarvent/devices.db)\n"
         "\n"
         "退出状态: 0 完成, 2 输入有误, 3 没有ICMP权限, 4 导出失败,\n"
         "          5 本机资源不足 (线程、文件描述符、内存等)\n"
         "          6 结果未能全部写到标准输出 (--output 的文件照常写入)\n"
         "          7 发现新设备 (仅用 --fail-on-new 时)\n"
         "          8 设备清单无法使用 (用 --changes、--fail-on-new、--devices、--forget\n"
         "            或 --wake 时; 扫描结果照常输出)\n";
}

}  // namespace zarvent::cli
