/*
 * Checks the text rules for an address range typed as a prefix plus a first and a last suffix.
 * Tables drive the integer, IPv4 and whole-range checks, while trimming and the digit test have
 * plain cases. Number forms the integer conversion takes, such as hex or a leading plus, also pass
 * inside an address or prefix, but the two suffixes must be plain digits.
 */
#include "RangeValidation.h"

#include <gtest/gtest.h>

#include "TargetTexts.h"

#include <optional>

using namespace zarvent::scan;

// An empty value means the conversion must fail, which keeps a refused text apart from one that
// converts to 0.
struct IntCase {
  const char* text;
  std::optional<int32_t> value;
};

class TextToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(TextToIntTest, ConvertsLikeTheRunTime) {
  EXPECT_EQ(TextToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Leading spaces are skipped, but a tab or a trailing space fails. A leading zero stays decimal,
// so "010" is 10. Hex may fill all 32 bits and is then read as signed, making $FFFFFFFF -1,
// whereas decimal must fit the signed range, so 2147483648 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntTest,
    testing::Values(IntCase{"192", 192}, IntCase{" 7", 7}, IntCase{"   7", 7}, IntCase{"+5", 5},
                    IntCase{"-0", 0}, IntCase{"-1", -1}, IntCase{"010", 10}, IntCase{"$FF", 255},
                    IntCase{"0xff", 255}, IntCase{"0XfF", 255}, IntCase{"xA", 10},
                    IntCase{"XA", 10}, IntCase{"0x100", 256}, IntCase{"-$10", -16},
                    IntCase{"$80000000", INT32_MIN}, IntCase{"$FFFFFFFF", -1},
                    IntCase{"$100000000", std::nullopt}, IntCase{"2147483647", INT32_MAX},
                    IntCase{"2147483648", std::nullopt}, IntCase{"-2147483648", INT32_MIN},
                    IntCase{"-2147483649", std::nullopt},
                    IntCase{"99999999999999999999", std::nullopt}, IntCase{"7 ", std::nullopt},
                    IntCase{"", std::nullopt}, IntCase{"   ", std::nullopt},
                    IntCase{"+", std::nullopt}, IntCase{"-", std::nullopt},
                    IntCase{"$", std::nullopt}, IntCase{"0x", std::nullopt},
                    IntCase{"+-1", std::nullopt}, IntCase{"- 1", std::nullopt},
                    IntCase{"\t1", std::nullopt}, IntCase{"1a", std::nullopt},
                    IntCase{"$G", std::nullopt}, IntCase{"\xef\xbc\x91", std::nullopt}));

struct Ipv4Case {
  const char* text;
  bool valid;
};

class IsValidIPv4Test : public testing::TestWithParam<Ipv4Case> {};

TEST_P(IsValidIPv4Test, FourPartsEachZeroTo255) {
  EXPECT_EQ(IsValidIPv4(GetParam().text), GetParam().valid) << '"' << GetParam().text << '"';
}

// Each part follows the integer rules before its range is checked: 0xC0 is 192 and -0 is 0, but -1
// is below the range. A space before a part's digits passes and one after them fails. Exactly one
// trailing dot is tolerated.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsValidIPv4Test,
    testing::Values(Ipv4Case{"192.168.1.1", true}, Ipv4Case{"0.0.0.0", true},
                    Ipv4Case{"255.255.255.255", true}, Ipv4Case{"192.168.1.256", false},
                    Ipv4Case{"192.168.1", false}, Ipv4Case{"192.168.1.1.1", false},
                    Ipv4Case{"192.168.1.1.", true},  // the loop ends on the empty rest
                    Ipv4Case{"192.168.1.1..", false}, Ipv4Case{".192.168.1.1", false},
                    Ipv4Case{"192..1.1", false}, Ipv4Case{"", false}, Ipv4Case{".", false},
                    Ipv4Case{"0xC0.168.1.5", true}, Ipv4Case{"+192.168.1.5", true},
                    Ipv4Case{"192. 168.1.5", true}, Ipv4Case{"192 .168.1.5", false},
                    Ipv4Case{"-1.0.0.0", false}, Ipv4Case{"-0.0.0.0", true}));

TEST(RangeTextTest, TrimRemovesCodes32AndBelowAtBothEndsOnly) {
  EXPECT_EQ(Trim(" \t\r\n 192.168.1 \x01"), "192.168.1");
  EXPECT_EQ(Trim("1 2"), "1 2");
  // The literal is in two pieces because a hex escape takes every hex digit after it, so a 1
  // directly behind \x80 would become part of the escape.
  EXPECT_EQ(Trim("\xe3\x80\x80"
                 "1"),
            "\xe3\x80\x80"
            "1");  // an ideographic space is no blank
  EXPECT_EQ(Trim("   "), "");
}

TEST(RangeTextTest, IsDigitsLooksAtEveryByte) {
  // Empty text passes because no byte fails, so emptiness needs a check of its own. ValidateRange
  // indeed reports an empty suffix as missing, not as a non-number.
  EXPECT_TRUE(IsDigits(""));
  EXPECT_TRUE(IsDigits("007"));
  EXPECT_FALSE(IsDigits("+5"));
  EXPECT_FALSE(IsDigits("1 2"));
  EXPECT_FALSE(IsDigits("\xef\xbc\x91"));  // full-width 1
}

// A null message marks an accepted range, for which focus is not read. For a refused one, focus is
// the field the error points to, and the wanted prefix, start and end stay at their defaults
// unread.
struct RangeCase {
  const char* prefix;
  const char* first;
  const char* last;
  const char* message;  // nullptr: accepted
  RangeField focus;
  const char* wantPrefix = "";
  int start = 0, end = 0;
};

class ValidateRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ValidateRangeTest, FirstFailingCheckDecides) {
  const RangeCase& c = GetParam();
  auto result = ValidateRange(c.prefix, c.first, c.last);
  if (c.message) {
    ASSERT_TRUE(std::holds_alternative<RangeError>(result));
    const auto& err = std::get<RangeError>(result);
    // The error carries a problem code, so comparing its text checks the code and its wording
    // together.
    EXPECT_EQ(zarvent::texts::RangeErrorText(err.problem), c.message);
    EXPECT_EQ(err.focus, c.focus);
  } else {
    // The streamed std::get runs only when the assertion fails, and then the result does hold a
    // RangeError. On success it would throw.
    ASSERT_TRUE(std::holds_alternative<ScanRange>(result)) << static_cast<int>(std::get<RangeError>(result).problem);
    const auto& r = std::get<ScanRange>(result);
    // The prefix comes back trimmed but otherwise as typed: "0xC0.168.1" is not rewritten to
    // 192.168.1.
    EXPECT_EQ(r.prefix, c.wantPrefix);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(r.end, c.end);
  }
}

constexpr auto P = RangeField::Prefix;
constexpr auto F = RangeField::First;
constexpr auto L = RangeField::Last;

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateRangeTest,
    testing::Values(RangeCase{" 192.168.1 ", " 1", "10 ", nullptr, P, "192.168.1", 1, 10},
                    RangeCase{"", "", "", "IP地址不能为空!", P},
                    RangeCase{" \t", "1", "2", "IP地址不能为空!", P},
                    RangeCase{"192.168.1", "", "", "IP后缀地址不能为空!", F},
                    RangeCase{"192.168.1", "1", "", "IP后缀地址不能为空!", L},
                    RangeCase{"192.168.1", "a1", "5", "请输入数字!", F},
                    RangeCase{"192.168.1", "1", "+5", "请输入数字!", L},
                    RangeCase{"192.168.1", "\xef\xbc\x91", "5", "请输入数字!", F},
                    RangeCase{"192.168.1", "256", "300", "请输入合法的IP地址!", P},
                    RangeCase{"192.168.1", "1", "256", "请输入合法的IP地址!", P},
                    RangeCase{"192.168.1", "007", "9", nullptr, P, "192.168.1", 7, 9},
                    RangeCase{"192.168.1", "20", "10", "结束IP地址应大于起始IP地址!", F},
                    RangeCase{"192.168.1", "5", "5", nullptr, P, "192.168.1", 5, 5},
                    RangeCase{"192.168.1", "0", "255", nullptr, P, "192.168.1", 0, 255},
                    RangeCase{"192.168", "1", "2", "请输入合法的IP地址!", P},
                    RangeCase{"192.168.1.1", "1", "2", "请输入合法的IP地址!", P},
                    RangeCase{"192.168.1.", "1", "2", "请输入合法的IP地址!", P},
                    RangeCase{"192..1", "1", "2", "请输入合法的IP地址!", P},
                    RangeCase{"0xC0.168.1", "1", "2", nullptr, P, "0xC0.168.1", 1, 2},
                    RangeCase{"+192.168.1", "1", "2", nullptr, P, "+192.168.1", 1, 2},
                    RangeCase{"192. 168.1", "1", "2", nullptr, P, "192. 168.1", 1, 2},
                    RangeCase{"192 .168.1", "1", "2", "请输入合法的IP地址!", P},
                    RangeCase{"\xef\xbc\x91\xef\xbc\x99\xef\xbc\x92.168.1", "1", "2",
                              "请输入合法的IP地址!", P}));
