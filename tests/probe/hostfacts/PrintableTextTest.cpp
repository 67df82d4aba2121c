#include <gtest/gtest.h>

#include <string>

#include "PrintableText.h"

using namespace zarvent::probe;

TEST(PrintableTextTest, WellFormedUtf8WithoutControlsOnly) {
  struct Case {
    std::string text;
    bool utf8;
    bool ascii;
  };
  const Case cases[] = {
      {"", true, true},
      {"Cisco Systems, Inc", true, true},
      {" ~", true, true},
      {"Gr\xc3\xbc"
       "nbeck",
       true, false},                              // ü
      {"\xe4\xb8\xad\xe6\x96\x87", true, false},  // 中文
      {"\xf0\x9f\x92\xa9", true, false},          // U+1F4A9
      {"a\xc2\xa0"
       "b",
       true, false},  // no-break space
      {std::string("a\0b", 3), false, false},
      {"tab\there", false, false},
      {"del\x7f", false, false},
      {"\xc2\x85", false, false},              // C1 next line
      {"\xe2\x80\xa8", false, false},          // line separator
      {"Root \xe2\x80\x8e", true, false},      // left-to-right mark
      {"\xe2\x80\xae", false, false},          // right-to-left override
      {"\xe2\x81\xa6", false, false},          // left-to-right isolate
      {"\xc3", false, false},                  // cut short
      {"\xc3(", false, false},                 // bad continuation
      {"\x80", false, false},                  // lone continuation
      {"\xc0\xaf", false, false},              // overlong
      {"\xe0\x80\xaf", false, false},          // overlong
      {"\xed\xa0\x80", false, false},          // surrogate
      {"\xf4\x90\x80\x80", false, false},      // past U+10FFFF
      {"\xf8\x88\x80\x80\x80", false, false},  // five-byte form
      {"\xff", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPrintableUtf8(c.text), c.utf8) << testing::PrintToString(c.text);
    EXPECT_EQ(IsPrintableAscii(c.text), c.ascii) << testing::PrintToString(c.text);
  }
}
