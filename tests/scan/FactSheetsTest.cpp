/*
 * Tests how FactSheets gathers the facts of a host under a number until the awaited count of
 * answers has come. Open takes the starting facts and that count, Answer applies a fill to the
 * sheet, and the last answer hands the finished facts back and closes it. Lambdas stand in for the
 * lookups, so each test sets the order itself.
 */
#include "FactSheets.h"

#include <gtest/gtest.h>

using namespace zarvent::scan;

namespace {

HostFacts Facts(const char* address) {
  HostFacts f;
  f.address = address;
  f.presence = Presence::Answered;
  return f;
}

}  // namespace

// A sheet is complete with its last awaited answer, in whatever order the
// answers come; each fills its own fields; answers with nothing count too.
TEST(FactSheetsTest, CompleteWhenEveryAwaitedAnswerCame) {
  const FactFill name = [](HostFacts& f) { f.resolverName = "pc.lab"; };
  const FactFill mac = [](HostFacts& f) { f.neighbourMac = MacAddress{0, 1, 2, 3, 4, 5}; };
  const FactFill peer = [](HostFacts& f) { f.peer.netbios = "PC"; };
  const struct {
    std::vector<FactFill> order;
    const char* netbios;
  } cases[] = {{{name, mac, peer}, "PC"}, {{peer, name, mac}, "PC"}, {{mac, nullptr, name}, ""}};
  // In the third case a null fill takes the place of the peer's answer: it still counts as one of
  // the three, but leaves the NetBIOS name empty.
  for (const auto& [order, netbios] : cases) {
    FactSheets sheets;
    EXPECT_FALSE(sheets.Open(7, Facts("10.0.0.7"), 3));
    EXPECT_TRUE(sheets.IsOpen(7));
    EXPECT_FALSE(sheets.Answer(7, order[0]));
    EXPECT_FALSE(sheets.Answer(7, order[1]));
    ASSERT_NE(sheets.Find(7), nullptr);
    std::optional<HostFacts> complete = sheets.Answer(7, order[2]);
    ASSERT_TRUE(complete);
    EXPECT_FALSE(sheets.IsOpen(7));
    EXPECT_EQ(sheets.Find(7), nullptr);
    EXPECT_EQ(complete->address, "10.0.0.7");
    EXPECT_EQ(complete->resolverName, "pc.lab");
    EXPECT_EQ(complete->neighbourMac, (MacAddress{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(complete->peer.netbios, netbios);
    EXPECT_EQ(complete->presence, Presence::Answered);
  }
}

TEST(FactSheetsTest, NothingToWaitForIsCompleteAtOnceAndLateAnswersAreIgnored) {
  FactSheets sheets;
  std::optional<HostFacts> at = sheets.Open(1, Facts("10.0.0.1"), 0);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->address, "10.0.0.1");
  EXPECT_FALSE(sheets.IsOpen(1));
  // An answer for a sheet never opened, or after it completed, changes nothing.
  bool filled = false;
  // The flag shows that the fill was not even run, which the empty result alone would not prove.
  EXPECT_FALSE(sheets.Answer(1, [&](HostFacts&) { filled = true; }));
  EXPECT_FALSE(filled);
  EXPECT_FALSE(sheets.Open(2, Facts("10.0.0.2"), 1));
  EXPECT_TRUE(sheets.Answer(2, nullptr));
  EXPECT_FALSE(sheets.Answer(2, [&](HostFacts&) { filled = true; }));
  EXPECT_FALSE(filled);
}

// Sheets of different hosts do not mix.
TEST(FactSheetsTest, EachHostHasItsOwnSheet) {
  FactSheets sheets;
  sheets.Open(1, Facts("10.0.0.1"), 2);
  sheets.Open(2, Facts("10.0.0.2"), 1);
  EXPECT_FALSE(sheets.Answer(1, [](HostFacts& f) { f.resolverName = "one"; }));
  std::optional<HostFacts> two = sheets.Answer(2, [](HostFacts& f) { f.resolverName = "two"; });
  ASSERT_TRUE(two);
  EXPECT_EQ(two->resolverName, "two");
  // Host 2 has already completed and closed, yet host 1 still holds the name from its first
  // answer.
  std::optional<HostFacts> one = sheets.Answer(1, nullptr);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->resolverName, "one");
  EXPECT_EQ(one->address, "10.0.0.1");
}
