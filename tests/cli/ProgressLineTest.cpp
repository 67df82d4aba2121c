/*
 * Pins the exact bytes of the progress line: a return to the line's start, the counts, then the
 * escape that erases what a longer line left behind.
 */
#include "ProgressLine.h"

#include <gtest/gtest.h>

using namespace zarvent::cli;

TEST(ProgressLineTest, CountsOnOneRewrittenLine) {
  struct Case {
    int done, total, answered;
    const char* text;
  };
  const Case cases[] = {
      {0, 4096, 0, "\r已检测 0/4096  在线 0\033[K"},
      {120, 4096, 7, "\r已检测 120/4096  在线 7\033[K"},
      {65536, 65536, 65536, "\r已检测 65536/65536  在线 65536\033[K"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressLine(c.done, c.total, c.answered), c.text);
  EXPECT_EQ(ProgressLineClear(), "\r\033[K");
}
