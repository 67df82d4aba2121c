/*
 * Checks how the size limit of the neighbour table is parsed from text, read from a file with a
 * default to fall back on, and turned into a number of probes to have in flight. Files are real
 * temporary ones, so opening and reading are tested too.
 */
#include "NeighbourLimit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>

using namespace zarvent::probe;

namespace {

// A file with the given text, removed at the end.
class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    // mkstemp writes the chosen name over the X's, so path_ must be a writable array. The stream
    // then reopens the file by name and closes it within the statement, so the text is on file
    // before a test reads it.
    int fd = mkstemp(path_);
    if (fd >= 0) close(fd);
    std::ofstream(path_) << text;
  }
  ~TextFile() { unlink(path_); }
  // A copy would remove the same file a second time.
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  std::string path() const { return path_; }

 private:
  char path_[32] = "/tmp/zarvent-neigh-XXXXXX";
};

}  // namespace

TEST(NeighbourLimitTest, ParsesThePositiveNumberOfTheProcFile) {
  struct Case {
    const char* text;
    std::optional<int> limit;
  };
  // Numbers too big for an int are capped at INT_MAX, not refused; zero, signs and trailing text
  // give no limit.
  const Case cases[] = {
      {"1024\n", 1024},
      {"  8192 \n", 8192},
      {"2147483647\n", INT_MAX},
      {"2147483648\n", INT_MAX},
      {"99999999999999999999999999\n", INT_MAX},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"0\n", std::nullopt},
      {"-1\n", std::nullopt},
      {"+5\n", std::nullopt},
      {"12ab\n", std::nullopt},
      {"1 2\n", std::nullopt},
      {"0x400\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNeighbourLimit(c.text), c.limit) << c.text;
}

TEST(NeighbourLimitTest, UnreadableOrBadFilesGiveTheKernelDefault) {
  TextFile raised("4096\n");
  EXPECT_EQ(ReadNeighbourLimit(raised.path()), 4096);
  TextFile garbage("many\n");
  EXPECT_EQ(ReadNeighbourLimit(garbage.path()), kDefaultNeighbourLimit);
  EXPECT_EQ(ReadNeighbourLimit("/nonexistent/gc_thresh3"), kDefaultNeighbourLimit);
  EXPECT_EQ(ReadNeighbourLimit("/tmp"), kDefaultNeighbourLimit);  // a folder
}

TEST(NeighbourLimitTest, HalfTheTableForProbesButNeverFewerThanSixteen) {
  struct Case {
    int limit, inFlight;
  };
  // 33 / 2 is 16, but 31 / 2 is 15 and is raised to 16, as are zero and negative limits.
  const Case cases[] = {{1024, 512}, {4096, 2048}, {33, 16}, {31, 16},
                        {8, 16},     {0, 16},      {-5, 16}, {INT_MAX, INT_MAX / 2}};
  for (const Case& c : cases) EXPECT_EQ(OnLinkProbesInFlight(c.limit), c.inFlight) << c.limit;
}
