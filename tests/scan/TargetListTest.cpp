/*
 * Checks how scan target arguments become a list of IPv4 addresses held as 32-bit numbers, and
 * what message a refused argument gives. ParseTargetList returns a variant, either the address
 * vector or a TargetError; Dotted turns the first into text to compare, ErrorOf turns the second
 * into its message. Accepted lists are compared whole, so order, duplicates and the ends of each
 * span all count. Further tests cover the limit on distinct addresses, how quoted input is made
 * fit to print, and the round trip between FormatDottedQuad and ParseDottedQuad.
 */
#include "TargetList.h"
#include "TargetTexts.h"

#include <gtest/gtest.h>

using namespace zarvent::scan;

namespace {

// Order and repeats are kept as they come, so comparing the result also proves that the parser
// sorted the addresses and dropped duplicates.
std::vector<std::string> Dotted(const std::vector<uint32_t>& addresses) {
  std::vector<std::string> texts;
  for (uint32_t a : addresses) texts.push_back(FormatDottedQuad(a));
  return texts;
}

// Accepted input gives a fixed text instead of a failed std::get, so a target that should have
// been refused shows up as a plain mismatch of messages.
std::string ErrorOf(const std::vector<std::string>& args) {
  auto result = ParseTargetList(args);
  if (auto* error = std::get_if<TargetError>(&result))
    return zarvent::texts::TargetErrorText(*error);
  return "(accepted)";
}

}  // namespace

TEST(TargetListTest, TargetsBecomeAscendingUniqueAddresses) {
  struct Case {
    // One element is one argument and may itself hold several targets split by commas; both levels
    // merge into one list.
    std::vector<std::string> args;
    std::vector<std::string> addresses;
  };
  const Case cases[] = {
      {{"10.1.2.7"}, {"10.1.2.7"}},
      {{"10.1.2.0/30"}, {"10.1.2.1", "10.1.2.2"}},
      {{"10.1.2.6/30"}, {"10.1.2.5", "10.1.2.6"}},  // host bits cleared first
      {{"10.1.2.5/31"}, {"10.1.2.4", "10.1.2.5"}},  // point-to-point: both kept
      {{"10.1.2.9/32"}, {"10.1.2.9"}},
      {{"10.1.2.5-10.1.2.8"}, {"10.1.2.5", "10.1.2.6", "10.1.2.7", "10.1.2.8"}},
      {{"10.1.2.8-10.1.2.8"}, {"10.1.2.8"}},
      {{"10.1.1.254-10.1.2.1"}, {"10.1.1.254", "10.1.1.255", "10.1.2.0", "10.1.2.1"}},
      {{"10.1.2.9,10.1.2.1-10.1.2.3", "10.1.2.2", "10.1.2.0/30"},
       {"10.1.2.1", "10.1.2.2", "10.1.2.3", "10.1.2.9"}},
      {{" 10.1.2.2 ,\t10.1.2.1"}, {"10.1.2.1", "10.1.2.2"}},
      {{"255.255.255.254/31"}, {"255.255.255.254", "255.255.255.255"}},
      {{"255.255.255.255,0.0.0.0"}, {"0.0.0.0", "255.255.255.255"}},
  };
  for (const Case& c : cases) {
    auto result = ParseTargetList(c.args);
    // The streamed message is evaluated only when the assertion fails, which is when the variant
    // does hold a TargetError. ASSERT is needed because std::get on the next line would throw for
    // a refused list.
    ASSERT_TRUE(std::holds_alternative<std::vector<uint32_t>>(result))
        << c.args[0] << ": " << zarvent::texts::TargetErrorText(std::get<TargetError>(result));
    EXPECT_EQ(Dotted(std::get<std::vector<uint32_t>>(result)), c.addresses) << c.args[0];
  }
}

TEST(TargetListTest, AtMostOneSlash16OfDistinctAddresses) {
  auto block = std::get<std::vector<uint32_t>>(ParseTargetList({"10.0.0.0/16"}));
  // A /16 spans 65536 addresses; less its first and last, 65534 remain. ASSERT also keeps front()
  // and back() off an empty vector.
  ASSERT_EQ(block.size(), 65534u);
  EXPECT_EQ(FormatDottedQuad(block.front()), "10.0.0.1");
  EXPECT_EQ(FormatDottedQuad(block.back()), "10.0.255.254");

  // Counted after duplicates are removed: exactly the limit passes.
  auto full = ParseTargetList({"10.0.0.0/16,10.0.0.0", "10.0.255.255", "10.0.7.0/24"});
  // The block gives 65534, the two single addresses add back the ends it left out, and the /24
  // lies wholly inside it: 65536 in all.
  ASSERT_TRUE(std::holds_alternative<std::vector<uint32_t>>(full));
  EXPECT_EQ(std::get<std::vector<uint32_t>>(full).size(), kMaxTargetAddresses);

  EXPECT_EQ(ErrorOf({"10.0.0.0-10.0.255.255", "10.1.0.0"}),
            "目标过多: 共 65537 个地址, 一次最多 65536 个 (一个 /16)");
  // 2^32 less the two ends. Such a list would fill about 16 GiB, so checking the limit only after
  // expanding it would make this case very costly.
  EXPECT_EQ(ErrorOf({"0.0.0.0/0"}), "目标过多: 共 4294967294 个地址, 一次最多 65536 个 (一个 /16)");
}

TEST(TargetListTest, BadTargetsAreNamedWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The opening parenthesis is left to the cases, since some put the faulty part between it and
  // the reason, as in "(80: ".
  const std::string kShape = "应为点分十进制的 IPv4 地址, 如 192.168.1.10)";
  const Case cases[] = {
      {{"10.1.2.0/33"}, "无效的目标: 10.1.2.0/33 (前缀长度应为 0 到 32)"},
      {{"10.1.2.0/24x"}, "无效的目标: 10.1.2.0/24x (前缀长度应为 0 到 32)"},
      {{"10.1.2.0/24/8"}, "无效的目标: 10.1.2.0/24/8 (前缀长度应为 0 到 32)"},
      {{"10.1.2.0/"}, "无效的目标: 10.1.2.0/ (前缀长度应为 0 到 32)"},
      {{"10.1.2.0/024"}, "无效的目标: 10.1.2.0/024 (前缀长度应为 0 到 32)"},
      {{"10.1.2.0/+8"}, "无效的目标: 10.1.2.0/+8 (前缀长度应为 0 到 32)"},
      {{"10.1.2.300"}, "无效的目标: 10.1.2.300 (每段应为 0 到 255)"},
      {{"1000.1.2.3"}, "无效的目标: 1000.1.2.3 (每段应为 0 到 255)"},
      {{"010.1.2.3"}, "无效的目标: 010.1.2.3 (不接受前导零, 以免被当作八进制)"},
      {{"10.1.2.00"}, "无效的目标: 10.1.2.00 (不接受前导零, 以免被当作八进制)"},
      {{"1.2.3"}, "无效的目标: 1.2.3 (" + kShape},
      {{"1.2.3.4.5"}, "无效的目标: 1.2.3.4.5 (" + kShape},
      {{"10.1.2.3."}, "无效的目标: 10.1.2.3. (" + kShape},
      {{"10..2.3"}, "无效的目标: 10..2.3 (" + kShape},
      {{"+10.1.2.3"}, "无效的目标: +10.1.2.3 (" + kShape},
      {{"0x0a.1.2.3"}, "无效的目标: 0x0a.1.2.3 (" + kShape},
      {{"167838211"}, "无效的目标: 167838211 (" + kShape},
      {{"１０.1.2.3"}, "无效的目标: １０.1.2.3 (" + kShape},
      {{"10.1 .2.3"}, "无效的目标: 10.1 .2.3 (" + kShape},
      {{"router.local"}, "无效的目标: router.local (" + kShape},
      {{"10.0.0.1", "nas"}, "无效的目标: nas (" + kShape},
      {{"10.1.2.5-80"}, "无效的目标: 10.1.2.5-80 (80: " + kShape},
      {{"10.1.2/24"}, "无效的目标: 10.1.2/24 (10.1.2: " + kShape},
      {{"10.1.2.5-10.1.2.8-10.1.2.9"},
       "无效的目标: 10.1.2.5-10.1.2.8-10.1.2.9 (10.1.2.8-10.1.2.9: " + kShape},
      {{"10.1.2.1-"}, "无效的目标: 10.1.2.1- (缺少地址)"},
      {{"/24"}, "无效的目标: /24 (缺少地址)"},
      {{"10.1.2.80-10.1.2.5"}, "无效的目标: 10.1.2.80-10.1.2.5 (起始地址大于结束地址)"},
      {{"10.1.2.1,"}, "目标列表有空项: \"10.1.2.1,\""},
      {{",10.1.2.1"}, "目标列表有空项: \",10.1.2.1\""},
      {{"10.1.2.1, ,10.1.2.2"}, "目标列表有空项: \"10.1.2.1, ,10.1.2.2\""},
      {{"10.1.2.1", ""}, "目标列表有空项: \"\""},
      {{}, "缺少扫描目标"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.args), c.message);
}

TEST(TargetListTest, QuotedTextCannotDriveTheTerminalOrFloodIt) {
  const std::string kShape = " (应为点分十进制的 IPv4 地址, 如 192.168.1.10)";
  // ESC and CR each become one "?", while the printable "[2J" between them stays, harmless without
  // its ESC.
  EXPECT_EQ(ErrorOf({"10.1.2.3\x1b[2J\r"}), "无效的目标: 10.1.2.3?[2J?" + kShape);
  // Cut at 64 bytes, backing off so that no UTF-8 sequence is split: 21 three-byte
  // characters fill 63 bytes, the 22nd would end at byte 66.
  std::string longName;
  for (int i = 0; i < 300; ++i) longName += "路";
  std::string message = ErrorOf({longName});
  std::string shown;
  for (int i = 0; i < 21; ++i) shown += "路";
  EXPECT_EQ(message, "无效的目标: " + shown + "…" + kShape);
}

TEST(TargetListTest, DottedQuadsReadAndWriteAlike) {
  // 0x0A010203 and 0xC0A801FF have bytes that differ, so a byte order used by only one of the two
  // functions fails here; 0 and 0xFFFFFFFF read the same either way.
  for (uint32_t a : {0u, 1u, 0x0A010203u, 0xC0A801FFu, 0xFFFFFFFFu}) {
    auto back = ParseDottedQuad(FormatDottedQuad(a));
    ASSERT_TRUE(back.has_value()) << FormatDottedQuad(a);
    EXPECT_EQ(*back, a);
  }
  EXPECT_EQ(ParseDottedQuad("192.168.001.1"), std::nullopt);
}
