// Scans record in any order (a slow resolver holds one back while another
// ends): per device the newest sighting holds, and an older one recorded
// late is no move back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <vector>

#include "DeviceInventory.h"
#include "InventoryTestSupport.h"

namespace zarvent::inventory {
namespace {

using testing::Mac;
using testing::Number;
using testing::Seen;
using testing::Silent;

constexpr char kLaptop[] = "00-11-22-33-44-66";
constexpr char kFirst[] = "10.93.0.3";
constexpr char kSecond[] = "10.93.0.9";

// One scan of both addresses that saw the laptop at one of them.
struct Sighting {
  const char* address;
  std::int64_t at;   // when the scan saw it
  const char* name;  // "": the scan learnt none
};

struct OrderCase {
  const char* title;
  std::vector<Sighting> sightings;  // in the order they were made
  Device expected;                  // whatever order they are recorded in
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.title; }

std::vector<scan::ResultRecord> ScanOf(const Sighting& s) {
  std::vector<scan::ResultRecord> records;
  for (const char* address : {kFirst, kSecond}) {
    scan::ResultRecord record =
        address == std::string(s.address) ? Seen(address, kLaptop, s.name) : Silent(address);
    record.observedAt = s.at;
    records.push_back(std::move(record));
  }
  return records;
}

Device Laptop(const char* address, const char* name, std::int64_t first, std::int64_t last) {
  const scan::NameSource source = *name ? scan::NameSource::Resolver : scan::NameSource::None;
  return {Mac(kLaptop), address, name, source, "Maker", first, last};
}

class RecordingOrderTest : public ::testing::TestWithParam<OrderCase> {
 protected:
  std::string File() const { return folder_.Path() + "/devices.db"; }
  testing::TempFolder folder_;
};

// Every recording order gives the one row; each recording reports a move
// only for a sighting newer than any recorded before it, from where the
// newest of those was.
TEST_P(RecordingOrderTest, EveryOrderKeepsTheNewestSighting) {
  const OrderCase& c = GetParam();
  std::vector<std::size_t> order(c.sightings.size());
  std::iota(order.begin(), order.end(), 0);
  int tried = 0;
  do {
    SCOPED_TRACE(::testing::PrintToString(order));
    std::filesystem::remove(File());
    std::filesystem::remove(File() + "-wal");
    std::filesystem::remove(File() + "-shm");
    DeviceInventory inventory(File());
    const Sighting* newest = nullptr;
    std::int64_t recordedAt = 5000;  // every scan is recorded after all were made
    for (std::size_t i : order) {
      const Sighting& s = c.sightings[i];
      const ScanChanges changes = inventory.Record(ScanOf(s), recordedAt++);
      const std::size_t seenAt = s.address == std::string(kFirst) ? 0 : 1;
      ASSERT_TRUE(changes.hosts[seenAt]);
      const DeviceHistory& history = *changes.hosts[seenAt];
      EXPECT_EQ(history.isNew, newest == nullptr);
      if (newest && s.at >= newest->at && std::string(newest->address) != s.address) {
        EXPECT_EQ(history.previousAddress, newest->address);
        EXPECT_EQ(history.previousSeen, newest->at);
      } else {
        EXPECT_FALSE(history.previousAddress);
      }
      EXPECT_EQ(changes.GoneCount(), 0) << "seen by this scan, so gone from nowhere";
      if (!newest || s.at >= newest->at) newest = &s;
    }
    EXPECT_EQ(inventory.Devices(), std::vector<Device>{c.expected});
    // Waking by the address goes where the newest sighting was.
    EXPECT_EQ(inventory.FindByAddress(Number(c.expected.address)), c.expected);
    ++tried;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_GT(tried, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RecordingOrderTest,
    ::testing::Values(OrderCase{"MovedOnce",
                                {{kFirst, 100, ""}, {kSecond, 200, ""}},
                                Laptop(kSecond, "", 100, 200)},
                      OrderCase{"MovedAndBack",
                                {{kFirst, 100, ""}, {kSecond, 200, ""}, {kFirst, 300, ""}},
                                Laptop(kFirst, "", 100, 300)},
                      OrderCase{"NewestNameWins",
                                {{kFirst, 100, "old-name"}, {kSecond, 200, "new-name"}},
                                Laptop(kSecond, "new-name", 100, 200)},
                      // A scan without names keeps the one learnt before, in either order.
                      OrderCase{"OlderNameFillsANewerSightingWithout",
                                {{kFirst, 100, "laptop"}, {kSecond, 200, ""}},
                                Laptop(kSecond, "laptop", 100, 200)},
                      OrderCase{"StayedPut",
                                {{kSecond, 100, "laptop"}, {kSecond, 150, ""}, {kSecond, 200, ""}},
                                Laptop(kSecond, "laptop", 100, 200)}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.title); });

class LateScanTest : public ::testing::Test {
 protected:
  std::string File() const { return folder_.Path() + "/devices.db"; }
  testing::TempFolder folder_;
};

// A scan that looked at an address before another scan saw a device there
// says nothing of that device; one that looked after it says it is gone.
TEST_F(LateScanTest, AnOlderLookIsNoDeparture) {
  DeviceInventory inventory(File());
  inventory.Record(ScanOf({kSecond, 200, ""}), 300);
  const ScanChanges older = inventory.Record(ScanOf({kFirst, 100, ""}), 301);
  EXPECT_EQ(older.GoneCount(), 0);
  std::vector<scan::ResultRecord> empty = {Silent(kFirst), Silent(kSecond)};
  for (scan::ResultRecord& record : empty) record.observedAt = 150;
  EXPECT_EQ(inventory.Judge(empty, 302).GoneCount(), 0);
  for (scan::ResultRecord& record : empty) record.observedAt = 250;
  const ScanChanges later = inventory.Judge(empty, 302);
  ASSERT_EQ(later.GoneCount(), 1);
  EXPECT_EQ(later.gone[0].address, kSecond);
}

// A record without a time of its own counts at the time of recording, and a
// time after the recording (the clock set back meanwhile) counts as that.
TEST_F(LateScanTest, TheTimeOfRecordingStandsForAMissingOrLaterOne) {
  DeviceInventory inventory(File());
  std::vector<scan::ResultRecord> scan = ScanOf({kFirst, 0, ""});
  inventory.Record(scan, 100);
  for (scan::ResultRecord& record : scan) record.observedAt = 9999;
  inventory.Record(scan, 200);
  EXPECT_EQ(inventory.Devices(), std::vector<Device>{Laptop(kFirst, "", 100, 200)});
}

}  // namespace
}  // namespace zarvent::inventory
