#include "InOrderQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarvent::scan;

namespace {

ResultRecord Row(std::size_t i) {
  ResultRecord r;
  r.address = "10.0.0." + std::to_string(i);
  return r;
}

std::vector<std::string> Addresses(const std::vector<ResultRecord>& rows) {
  std::vector<std::string> out;
  for (const ResultRecord& r : rows) out.push_back(r.address);
  return out;
}

}  // namespace

// Whatever order records become ready in, they leave in index order, each as
// soon as all before it are there; only the next one wakes a reader.
TEST(InOrderQueueTest, HandsOutInIndexOrderAsSoonAsThePrefixIsReady) {
  struct Step {
    std::size_t put;
    bool wakes;
    std::vector<std::string> taken;
  };
  const Step steps[] = {
      {2, false, {}},
      {1, false, {}},
      {0, true, {"10.0.0.0", "10.0.0.1", "10.0.0.2"}},
      {4, false, {}},
      {3, true, {"10.0.0.3", "10.0.0.4"}},
  };
  InOrderQueue queue(5);
  for (const Step& step : steps) {
    ASSERT_FALSE(queue.Done());
    EXPECT_EQ(queue.Put(step.put, Row(step.put)), step.wakes) << step.put;
    EXPECT_EQ(queue.NextReady(), !step.taken.empty()) << step.put;
    EXPECT_EQ(Addresses(queue.Take()), step.taken) << step.put;
    EXPECT_FALSE(queue.NextReady()) << step.put;
  }
  EXPECT_TRUE(queue.Done());
  EXPECT_TRUE(queue.Take().empty());
}

TEST(InOrderQueueTest, IndexesOutsideOrAlreadyTakenAreIgnored) {
  InOrderQueue queue(2);
  EXPECT_TRUE(queue.Put(0, Row(0)));
  EXPECT_EQ(queue.Take().size(), 1u);
  EXPECT_FALSE(queue.Put(0, Row(9)));  // taken already
  EXPECT_FALSE(queue.Put(2, Row(2)));  // past the end
  EXPECT_FALSE(queue.NextReady());
  EXPECT_TRUE(queue.Put(1, Row(1)));
  EXPECT_EQ(Addresses(queue.Take()), std::vector<std::string>{"10.0.0.1"});
  EXPECT_TRUE(queue.Done());
  EXPECT_TRUE(InOrderQueue(0).Done());
}
