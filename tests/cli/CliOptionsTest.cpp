/*
 * Checks how a list of command-line words becomes either a CliOptions or a CliUsageError, and what
 * --help prints. The tests parse through one helper and take out the alternative they expect;
 * std::get throws when the parser chose the other one, so an unwanted refusal fails the test
 * without a check of its own. Most refusals are matched by a passage of their Chinese message, and
 * two tests read the option table and the help text, so rewording a message or moving a help
 * column has to be matched here.
 */
#include "CliOptions.h"

#include <gtest/gtest.h>

#include "OptionTable.h"

using namespace zarvent::cli;

namespace {
// Takes the vector by value so that a test can write the words as a braced list. The words begin
// with the first argument; no program name stands in front of them.
std::variant<CliOptions, CliUsageError> Parse(std::vector<std::string> args) {
  return ParseCliOptions(args);
}
}  // namespace

TEST(CliOptionsTest, RangeFormFillsTheWindowsThreeFields) {
  auto o = std::get<CliOptions>(Parse({"192.168.1", "1", "10"}));
  EXPECT_EQ(o.prefix, "192.168.1");
  EXPECT_EQ(o.first, "1");
  EXPECT_EQ(o.last, "10");
  EXPECT_EQ(o.output, "");
}

TEST(CliOptionsTest, OptionsAnywhereInBothSpellings) {
  // The positional words 10.0.0, 1 and 9 lie scattered between the options and still keep their
  // order, so 9 ends up as last. Zero is a legal value for --size and --retries, while --ttl 0 is
  // refused further down.
  auto o = std::get<CliOptions>(Parse({"--timeout", "500", "10.0.0", "--size=0", "1", "--ttl", "3",
                                       "9", "--output", "r.xls", "--retries=0"}));
  EXPECT_EQ(o.echo.timeoutMs, 500);
  EXPECT_EQ(o.echo.retries, 0);
  EXPECT_EQ(o.echo.size, 0);
  EXPECT_EQ(o.echo.ttl, 3);
  EXPECT_EQ(o.output, "r.xls");
  EXPECT_EQ(o.last, "9");
  // No --rate: the ARP side's own default; the bounds are both accepted.
  EXPECT_EQ(o.echo.arpRequestsPerSecond, 0);
  // Zero can stand for "no --rate given" because a typed 0 is refused: the accepted values run
  // from 1 to 10000.
  EXPECT_EQ(std::get<CliOptions>(Parse({"--rate", "1", "10.0.0.1"})).echo.arpRequestsPerSecond, 1);
  EXPECT_EQ(std::get<CliOptions>(Parse({"--rate=10000", "10.0.0.1"})).echo.arpRequestsPerSecond,
            10000);
  // Host fields are passed on as typed; the range checks judge them.
  auto raw = std::get<CliOptions>(Parse({"--", " 10.0.0", "-1", "+5"}));
  // This also shows that "--" is dropped and not counted as a positional word; otherwise first
  // would hold the prefix.
  EXPECT_EQ(raw.first, "-1");
}

// The window's three fields, or a list of targets: told apart by the host
// numbers, which never hold a dot or a slash.
TEST(CliOptionsTest, RangeFormOnlyForPrefixAndTwoHostNumbers) {
  struct Case {
    std::vector<std::string> args;
    bool rangeForm;
  };
  for (const Case& c :
       {Case{{"192.168.1", "1", "254"}, true}, Case{{"10.0.0", "-1", "+5"}, true},
        Case{{"10.0.0", "a1", "5"}, true},  // the range checks judge the fields
        Case{{"10.1.2.0/24"}, false}, Case{{"10.0.0.1", "10.0.0.2", "10.0.0.3"}, false},
        Case{{"10.0.0", "1", "10.0.0.5"}, false},
        Case{{"10.0.0.0/30", "1", "2"}, true},  // and then fails its checks
        Case{{"10.0.0", "1", "2", "3"}, false}}) {
    auto o = std::get<CliOptions>(Parse(c.args));
    EXPECT_EQ(o.rangeForm, c.rangeForm) << c.args.size() << " " << c.args[0];
    // The typed words are kept in targets in both forms, so code that reads targets has to look at
    // rangeForm first.
    EXPECT_EQ(o.targets, c.args);
  }
  auto o = std::get<CliOptions>(Parse({"--format=json", "--alive", "--vendor", "10.0.0.0/24"}));
  EXPECT_EQ(o.format, OutputFormat::Json);
  EXPECT_TRUE(o.aliveOnly);
  EXPECT_TRUE(o.vendor);
  EXPECT_EQ(std::get<CliOptions>(Parse({"--format", "csv", "10.0.0.1"})).format, OutputFormat::Csv);
}

TEST(CliOptionsTest, BadCommandLinesAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    // A passage the message must contain. A bare option name leaves the wording free; a longer
    // passage pins it.
    const char* says;
  };
  // The Mac rows cover five bytes instead of six, the broadcast address, a group address (the
  // lowest bit of the first byte 01 is set), the all-zero address and mixed separators. Of the
  // interface names, eth0:1 holds a colon and abcdefghijklmnop has 16 characters, one more than
  // Linux allows. The last rows refuse options that are valid alone but contradict each other.
  for (const Case& c :
       {Case{{}, "缺少扫描目标"},
        Case{{"--alive"}, "缺少扫描目标"},
        Case{{"--format", "xml", "10.0.0.1"}, "--format"},
        Case{{"10.0.0.1", "--format"}, "--format"},
        Case{{"--timeout", "x", "10.0.0", "1", "2"}, "--timeout"},
        Case{{"--timeout", "-5", "10.0.0", "1", "2"}, "--timeout"},
        Case{{"--retries", "11", "10.0.0", "1", "2"}, "--retries"},
        Case{{"--ttl", "0", "10.0.0", "1", "2"}, "--ttl"},
        Case{{"--size", "70000", "10.0.0", "1", "2"}, "--size"},
        Case{{"--rate", "0", "10.0.0.1"}, "选项 --rate 的数值应为 1 到 10000 之间的整数: 0"},
        Case{{"--rate=10001", "10.0.0.1"}, "--rate 的数值应为 1 到 10000"},
        Case{{"--rate", "4k", "10.0.0.1"}, "--rate"},
        Case{{"--rate", "-1", "10.0.0.1"}, "--rate"},
        Case{{"10.0.0.1", "--rate"}, "缺少数值"},
        Case{{"10.0.0", "1", "2", "--timeout"}, "缺少数值"},
        Case{{"10.0.0", "1", "2", "--output"}, "缺少文件名"},
        Case{{"--fast", "10.0.0", "1", "2"}, "未知选项: --fast"},
        Case{{"--forget"}, "选项 --forget 缺少Mac地址"},
        Case{{"--forget", "00-1B-21-0A-0B"}, "--forget 需要单个设备的Mac地址"},
        Case{{"--forget", "FF-FF-FF-FF-FF-FF"}, "--forget 需要单个设备的Mac地址"},
        Case{{"--forget=01:00:5e:00:00:01"}, "--forget 需要单个设备的Mac地址"},
        Case{{"--forget", "00-1B-21:0A-0B-0C"}, "--forget 需要单个设备的Mac地址"},
        Case{{"--wake"}, "选项 --wake 缺少Mac地址或IP地址"},
        Case{{"--wake", "00-00-00-00-00-00"}, "--wake 需要单个设备的Mac地址"},
        Case{{"--wake", "10.0.0"},
             "--wake 需要单个设备的Mac地址 (如 00-1B-21-0A-0B-0C) 或IPv4主机地址: 10.0.0"},
        Case{{"--wake=255.255.255.255"}, "--wake 需要"},
        Case{{"--wake", "10.0.0.5", "10.0.0.1"}, "不能与扫描目标一起使用"},
        Case{{"--wake", "00-1B-21-0A-0B-0C", "--interface"}, "选项 --interface 缺少网络接口名称"},
        Case{{"--wake", "00-1B-21-0A-0B-0C", "--interface", "eth0:1"},
             "选项 --interface 需要网络接口的名称 (如 eth0): eth0:1"},
        Case{{"--wake", "00-1B-21-0A-0B-0C", "--interface=abcdefghijklmnop"},
             "--interface 需要网络接口的名称"},
        Case{{"--interface", "eth0", "10.0.0.1"}, "选项 --interface 只能与 --wake 一起使用"},
        Case{{"--interface", "eth0", "--devices"}, "选项 --interface 只能与 --wake 一起使用"},
        Case{{"--devices", "--localnet"}, "不能与扫描目标一起使用"},
        Case{{"--devices", "--forget", "00-1B-21-0A-0B-0C"}, "一次只能用一个"},
        Case{{"--no-record", "--fail-on-new", "10.0.0.1"}, "--no-record 不能与"},
        Case{{"--no-record", "--changes", "10.0.0.1"}, "--no-record 不能与"},
        Case{{"--changes", "--format", "json", "10.0.0.1"}, "--changes 只输出文本"}}) {
    auto r = Parse(c.args);
    // Stops at the first row that was accepted and names it, before the std::get below would
    // throw.
    ASSERT_TRUE(std::holds_alternative<CliUsageError>(r)) << c.says;
    EXPECT_NE(std::get<CliUsageError>(r).message.find(c.says), std::string::npos)
        << std::get<CliUsageError>(r).message;
  }
  EXPECT_TRUE(std::get<CliOptions>(Parse({"x", "--help"})).help);
  // -V ends the command line, so --fast after it is never judged, although the same word is
  // refused as unknown in the table above.
  EXPECT_TRUE(std::get<CliOptions>(Parse({"x", "-V", "--fast"})).version);
  EXPECT_TRUE(std::get<CliOptions>(Parse({"--version"})).version);
}

// What to list, whether to ask for names, and the machine's own networks as
// targets (alone or beside typed ones, never beside the window's three fields).
TEST(CliOptionsTest, PresenceNamesAndLocalNetworks) {
  // --present and --alive are separate filters: setting one must leave the other off.
  auto o = std::get<CliOptions>(Parse({"--present", "-n", "10.0.0.0/24"}));
  EXPECT_TRUE(o.presentOnly);
  EXPECT_FALSE(o.aliveOnly);
  EXPECT_FALSE(o.names);
  EXPECT_FALSE(o.localnet);
  EXPECT_FALSE(std::get<CliOptions>(Parse({"--no-names", "10.0.0.1"})).names);
  EXPECT_TRUE(std::get<CliOptions>(Parse({"10.0.0.1"})).names);

  auto alone = std::get<CliOptions>(Parse({"--localnet"}));
  EXPECT_TRUE(alone.localnet);
  EXPECT_TRUE(alone.targets.empty());
  auto beside = std::get<CliOptions>(Parse({"--localnet", "10.9.0.1"}));
  EXPECT_EQ(beside.targets, std::vector<std::string>{"10.9.0.1"});
  // The variant needs a name of its own because get_if returns a pointer into it.
  const auto rangeForm = Parse({"--localnet", "10.0.0", "1", "5"});
  const auto* refused = std::get_if<CliUsageError>(&rangeForm);
  ASSERT_NE(refused, nullptr);
  EXPECT_NE(refused->message.find("--localnet"), std::string::npos);
  EXPECT_NE(CliHelpText().find("--present"), std::string::npos);
  EXPECT_NE(CliHelpText().find("-n, --no-names"), std::string::npos);
  EXPECT_NE(CliHelpText().find("--localnet"), std::string::npos);
}

TEST(CliOptionsTest, InventoryOptions) {
  auto scan = std::get<CliOptions>(Parse({"--changes", "--fail-on-new", "10.0.0.1"}));
  EXPECT_TRUE(scan.changesOnly);
  EXPECT_TRUE(scan.failOnNew);
  EXPECT_FALSE(scan.noRecord);
  // Options that only change how a scan uses the inventory leave this false; --devices, which
  // scans nothing, makes it true.
  EXPECT_FALSE(scan.InventoryCommand());
  EXPECT_TRUE(std::get<CliOptions>(Parse({"--no-record", "10.0.0.1"})).noRecord);

  auto list = std::get<CliOptions>(Parse({"--devices", "--format=csv"}));
  EXPECT_TRUE(list.listDevices);
  EXPECT_EQ(list.format, OutputFormat::Csv);
  EXPECT_TRUE(list.InventoryCommand());

  const zarvent::probe::MacAddress mac = {0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C};
  // Both separators, either case: as the outputs write it and as ip(8) does.
  EXPECT_EQ(std::get<CliOptions>(Parse({"--forget", "00-1B-21-0A-0B-0C"})).forget, mac);
  EXPECT_EQ(std::get<CliOptions>(Parse({"--forget=00:1b:21:0a:0b:0c"})).forget, mac);
  // Upper and lower case may also be mixed within one address. The form of the argument decides
  // whether wakeMac or wakeAddress is filled, and the other stays empty.
  auto byMac = std::get<CliOptions>(Parse({"--wake", "00-1b-21-0A-0B-0C"}));
  EXPECT_EQ(byMac.wakeMac, mac);
  EXPECT_FALSE(byMac.wakeAddress);
  auto byAddress = std::get<CliOptions>(Parse({"--wake=192.168.1.20"}));
  EXPECT_EQ(byAddress.wakeAddress, "192.168.1.20");
  EXPECT_FALSE(byAddress.wakeMac);
  EXPECT_FALSE(byAddress.wakeInterface);
  // In the second line --interface comes before --wake, so the rule that it needs --wake can only
  // be applied once all words have been read.
  for (const auto& args :
       {std::vector<std::string>{"--wake", "00-1b-21-0A-0B-0C", "--interface", "eth1"},
        std::vector<std::string>{"--interface=eth1", "--wake=192.168.1.20"}})
    EXPECT_EQ(std::get<CliOptions>(Parse(args)).wakeInterface, "eth1");
}

// Every option of the table, by its names: a missing argument is named by the
// long name also when the short one was typed; "=" joins a long name to its
// argument only; a flag takes none.
TEST(CliOptionsTest, EveryOptionOfTheTableByItsNames) {
  // An option added to the table is tested here without a new row; if it takes an argument, its
  // missing text must complete the message built below.
  for (const OptionSpec& option : CliOptionTable()) {
    const std::string name = option.name;
    std::vector<std::string> spellings = {name};
    // A null shortName means the option has no short form, and building a string from it would be
    // undefined.
    if (option.shortName) spellings.emplace_back(option.shortName);
    for (const std::string& spelling : spellings) {
      // The target stands first so that the option is the last word; the other way round, an
      // option with an argument would take the target as its value.
      const auto alone = Parse({"10.0.0.1", spelling});
      if (option.argument) {
        ASSERT_TRUE(std::holds_alternative<CliUsageError>(alone)) << spelling;
        EXPECT_EQ(std::get<CliUsageError>(alone).message,
                  "选项 " + name + " 缺少" + option.missing);
      } else if (!option.endsCommandLine) {
        // Some flags need others or no target; none is refused for its own sake.
        if (const auto* error = std::get_if<CliUsageError>(&alone)) {
          EXPECT_EQ(error->message.find("未知选项"), std::string::npos) << spelling;
        }
      }
    }
    // An option that takes an argument must refuse the empty one after "=" and name itself; for a
    // flag the whole word, "=" included, is reported as unknown.
    const auto joined = Parse({name + "=", "10.0.0.1"});
    ASSERT_TRUE(std::holds_alternative<CliUsageError>(joined)) << name;
    if (option.argument)
      EXPECT_NE(std::get<CliUsageError>(joined).message.find(name), std::string::npos);
    else
      EXPECT_EQ(std::get<CliUsageError>(joined).message, "未知选项: " + name + "=");
    if (option.shortName) {
      // A short name's argument is the next one: "-o=x" is a target.
      const auto glued = Parse({std::string(option.shortName) + "=x"});
      ASSERT_TRUE(std::holds_alternative<CliOptions>(glued)) << option.shortName;
      EXPECT_EQ(std::get<CliOptions>(glued).targets.size(), 1u);
    }
  }
}

// --help's option column is 16 wide, the text beside it and its further lines
// under it; an option too wide for the column stands on a line of its own.
TEST(CliOptionsTest, HelpColumns) {
  const std::string help = CliHelpText();
  // Each passage starts with a line break, so it matches only from the start of a line. The
  // padding is counted: "--timeout MS" has 12 characters and gets 4 spaces to fill 16, while "-o,
  // --output FILE" has 17 and so puts its text on the next line, indented by 2 + 16 = 18 spaces.
  for (const char* lines :
       {"\n  --timeout MS    等待回答的毫秒数, 从第一个回显请求算起 (默认 1000)\n",
        "\n  --rate N        每秒最多发出的ARP请求数 (1 到 10000, 默认 4000); 能发ARP时,\n"
        "                  同一链路上的地址先用ARP询问, 只向有ARP应答的地址发回显请求\n",
        "\n  -n, --no-names  不查询计算机名称",
        "\n  -o, --output FILE\n                  把结果导出到文件: .txt 为文本 (每格后加\"|\"),\n"
        "                  .xls 为 Excel2003 工作簿, 其他为 Excel2007 工作簿\n",
        "\n  -V, --version   显示程序名称和版本\n  -h, --help      显示本帮助\n\n设备清单",
        "\n  --wake MAC|IP   向设备最后所在的本地网络"})
    EXPECT_NE(help.find(lines), std::string::npos) << lines;
}
