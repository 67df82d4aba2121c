/*
 * Checks three text predicates and one filter against tables of byte strings. The first test
 * covers which bytes count as printable UTF-8 or ASCII, the second which strings may be shown as a
 * name, and the third what is left once invisible characters are removed. Naming is the stricter
 * rule: a left-to-right mark passes as printable UTF-8 but makes a name unfit to show.
 */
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
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xa0b"
  // would be one escape, not a no-break space and a b. The row with a zero byte passes its length,
  // since a string built from the bare literal would end at that byte and test just "a".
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
    // PrintToString escapes unprintable bytes, so a failing row can be recognised in the test
    // output.
    EXPECT_EQ(IsPrintableUtf8(c.text), c.utf8) << testing::PrintToString(c.text);
    EXPECT_EQ(IsPrintableAscii(c.text), c.ascii) << testing::PrintToString(c.text);
  }
}

// One row per kind of character a name may not hide, and the names in any
// script that must stay.
TEST(PrintableTextTest, NamesShowWhatTheyHold) {
  struct Case {
    const char* what;
    std::string text;
    bool shown;
  };
  // The refused rows fall into three groups: text with nothing to see, such as spaces only; text
  // with an invisible or direction-changing character anywhere, even next to visible letters; and
  // text that isn't printable UTF-8 at all. Spaces are fine between visible characters, and so are
  // combining marks, since they change what is drawn.
  const Case cases[] = {
      {"plain", "host-1.lab", true},
      {"Chinese", "\xe4\xb8\xad\xe6\x96\x87\xe5\x90\x8d", true},
      {"Hangul syllables", "\xed\x95\x9c\xea\xb8\x80", true},
      {"combining acute", "cafe\xcc\x81", true},
      {"Devanagari with virama",
       "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87", true},
      {"Arabic", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", true},
      {"Hebrew and a number", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d-10", true},
      {"emoji", "\xf0\x9f\x92\xa9", true},
      {"inner space", "two words", true},
      {"ideographic space inside", "\xe4\xb8\xad\xe3\x80\x80\xe6\x96\x87", true},
      {"empty", "", false},
      {"spaces only", "   ", false},
      {"no-break and ideographic spaces only", "\xc2\xa0\xe3\x80\x80", false},
      {"zero-width space", "ad\xe2\x80\x8bmin", false},
      {"zero-width joiner",
       "a\xe2\x80\x8d"
       "b",
       false},
      {"word joiner",
       "a\xe2\x81\xa0"
       "b",
       false},
      {"right-to-left mark around a fake address",
       "\xe2\x80\x8f"
       "99.0.77.10\xe2\x80\x8f",
       false},
      {"Arabic letter mark with Arabic text", "\xd8\x9c\xd9\x85\xd8\xb1 10.77.0.99", false},
      {"left-to-right mark", "Root \xe2\x80\x8e", false},
      {"right-to-left override", "\xe2\x80\xae", false},
      {"Hangul filler only", "\xe3\x85\xa4", false},
      {"Hangul filler inside", "adm\xe3\x85\xa4in", false},
      {"Hangul choseong filler", "\xe1\x85\x9f", false},
      {"Hangul jungseong filler", "\xe1\x85\xa0", false},
      {"halfwidth Hangul filler", "\xef\xbe\xa0", false},
      {"Braille blank", "\xe2\xa0\x80", false},
      {"tag characters", "host\xf3\xa0\x81\x81\xf3\xa0\x81\xbf", false},
      {"cancel tag", "host\xf3\xa0\x81\xbf", false},
      {"byte order mark", "\xef\xbb\xbfhost", false},
      {"soft hyphen",
       "ad\xc2\xad"
       "min",
       false},
      {"interlinear annotation anchor",
       "a\xef\xbf\xb9"
       "b",
       false},
      {"Mongolian vowel separator",
       "a\xe1\xa0\x8e"
       "b",
       false},
      {"control character", "tab\there", false},
      {"broken UTF-8", "\xc3(", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsShownName(c.text), c.shown) << c.what;
}

TEST(PrintableTextTest, WithoutInvisibleKeepsWhatShows) {
  // The zero-width space is dropped while the visible text after it stays byte for byte.
  EXPECT_EQ(WithoutInvisible("\xe2\x80\x8b"
                             "ASUNG TECHNO CO.,Ltd"),
            "ASUNG TECHNO CO.,Ltd");
  // Only the mark goes. The two spaces before it stay, so a caller that wants trimmed text must
  // trim it separately.
  EXPECT_EQ(WithoutInvisible("Gilbarco Veeder-Root  \xe2\x80\x8e"), "Gilbarco Veeder-Root  ");
  EXPECT_EQ(WithoutInvisible("cafe\xcc\x81 \xe4\xb8\xad"), "cafe\xcc\x81 \xe4\xb8\xad");
  // A byte order mark, a Hangul filler and a tag character are all removed, which leaves an empty
  // string; callers must expect that from input that wasn't empty.
  EXPECT_EQ(WithoutInvisible("\xef\xbb\xbf\xe3\x85\xa4\xf3\xa0\x81\x81"), "");
}
