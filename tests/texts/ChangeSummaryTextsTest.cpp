// The summary's parts: one word per fact, the moved and conflict parts only
// when there are any, and the bounds' note last.
#include "ChangeSummaryTexts.h"

#include <gtest/gtest.h>

#include <cctype>

namespace zarvent::texts {
namespace {

// An added device has only isNew set, a moved one only previousAddress, so no device counts as
// both. The gone entries are default-built, since only their number matters. Changes(2, 1, 3)
// gives four hosts, the last without a history, and three gone.
inventory::ScanChanges Changes(int added, int moved, int gone) {
  inventory::ScanChanges changes;
  for (int i = 0; i < added; ++i) {
    inventory::DeviceHistory history;
    history.isNew = true;
    changes.hosts.push_back(history);
  }
  for (int i = 0; i < moved; ++i) {
    inventory::DeviceHistory history;
    history.previousAddress = "10.0.0.9";
    changes.hosts.push_back(history);
  }
  // A host with no history must add to no count; it is present in every case, so the summary has
  // to check before it reads one.
  changes.hosts.push_back(std::nullopt);
  changes.gone.resize(static_cast<std::size_t>(gone));
  return changes;
}

struct SummaryCase {
  const char* what;
  // conflicts is handed to ChangeSummaryParts beside the changes, as ScanChanges is not what
  // supplies it here.
  int added, moved, gone, conflicts;
  const char* text;
  std::vector<ChangeFact> facts;
};

class ChangeSummaryTextsTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(ChangeSummaryTextsTest, CountsEachFact) {
  const SummaryCase& c = GetParam();
  const std::vector<SummaryPart> parts =
      ChangeSummaryParts(Changes(c.added, c.moved, c.gone), c.conflicts);
  EXPECT_EQ(JoinedSummary(parts), c.text);
  // Compared apart from the joined text, which would not show a part tagged with the wrong fact.
  std::vector<ChangeFact> facts;
  for (const SummaryPart& part : parts) facts.push_back(part.fact);
  EXPECT_EQ(facts, c.facts);
}

using F = ChangeFact;
INSTANTIATE_TEST_SUITE_P(
    Facts, ChangeSummaryTextsTest,
    ::testing::Values(SummaryCase{"nothing", 0, 0, 0, 0, "新设备 0 · 已离线 0", {F::New, F::Gone}},
                      SummaryCase{"as before, moved between",
                                  2,
                                  1,
                                  1,
                                  0,
                                  "新设备 2 · 换地址 1 · 已离线 1",
                                  {F::New, F::Moved, F::Gone}},
                      SummaryCase{"every fact",
                                  2,
                                  1,
                                  3,
                                  1,
                                  "新设备 2 · 换地址 1 · 已离线 3 · IP冲突 1",
                                  {F::New, F::Moved, F::Gone, F::Conflict}},
                      SummaryCase{"a conflict alone",
                                  0,
                                  0,
                                  0,
                                  2,
                                  "新设备 0 · 已离线 0 · IP冲突 2",
                                  {F::New, F::Gone, F::Conflict}}),
    [](const auto& info) {
      // gtest takes only letters, digits and underscores here, and names must stay unique in the
      // suite: "as before, moved between" becomes as_before__moved_between.
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(ChangeSummaryTexts, BoundsNoteComesLast) {
  inventory::ScanChanges changes = Changes(1, 0, 0);
  changes.floodMacs = 2032;
  const std::vector<SummaryPart> parts = ChangeSummaryParts(changes, 1);
  // New, gone, conflict and the note: with nothing moved, the conflict sits at index 2 and the
  // note at 3.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[2].text, "IP冲突 1");
  EXPECT_EQ(parts[3].fact, ChangeFact::Bounds);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the note open.
  EXPECT_EQ(parts[3].text.rfind("该网络有设备以大量不同的MAC应答ARP", 0), 0u) << parts[3].text;
}

}  // namespace
}  // namespace zarvent::texts
