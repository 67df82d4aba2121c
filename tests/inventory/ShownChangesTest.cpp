// The rules over a judged scan as shown: whose device a record is, and what
// forgetting one changes.
#include "ShownChanges.h"

#include <gtest/gtest.h>

#include "InventoryTestSupport.h"

namespace zarvent::inventory {
namespace {

using testing::Mac;
using testing::Seen;
using testing::Silent;

constexpr char kPrinter[] = "00-11-22-33-44-55";
constexpr char kLaptop[] = "00-11-22-33-44-66";
constexpr char kGone[] = "00-11-22-33-44-77";

// Gone from 10.0.0.9: the device of kGone.
ScanChanges Judged() {
  ScanChanges changes;
  // One entry for each record, matched by index: the printer, the laptop, then two silent
  // addresses with no history. The records in AfterForgetTest must keep this order.
  changes.hosts = {DeviceHistory{100, 200}, DeviceHistory{150, 200}, std::nullopt, std::nullopt};
  // The laptop is here as well as in hosts[1], as a device that moved within the scanned range:
  // seen at one address, gone from another.
  changes.gone = {Device{Mac(kGone), "10.0.0.9", "", scan::NameSource::None, "", 50, 60},
                  Device{Mac(kLaptop), "10.0.0.8", "", scan::NameSource::None, "", 50, 60}};
  return changes;
}

// A false judged or hasHistory is passed on as a null pointer, the state before the scan has been
// judged or for a record without a history.
struct RecordCase {
  const char* name;
  scan::ResultRecord record;
  bool judged;
  bool hasHistory;
  std::optional<probe::MacAddress> mac;
  bool known;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordDeviceTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordDeviceTest, KnownMacAndKnownToInventory) {
  const RecordCase& c = GetParam();
  const ScanChanges changes = Judged();
  const DeviceHistory history{100, 200};
  const ScanChanges* judged = c.judged ? &changes : nullptr;
  EXPECT_EQ(KnownMac(c.record, judged), c.mac);
  EXPECT_EQ(KnownToInventory(c.record, c.hasHistory ? &history : nullptr, judged), c.known);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordDeviceTest,
    ::testing::Values(
        RecordCase{"OwnMacRecorded", Seen("10.0.0.1", kPrinter), true, true, Mac(kPrinter), true},
        RecordCase{"OwnMacBeforeTheJudgement", Seen("10.0.0.1", kPrinter), false, false,
                   Mac(kPrinter), false},
        RecordCase{"SilentWhereADeviceIsGone", Silent("10.0.0.9"), true, false, Mac(kGone), true},
        RecordCase{"SilentTypedOtherwise", Silent("0x0a.000.00.9"), true, false, Mac(kGone), true},
        RecordCase{"BehindARouterWhereADeviceIsGone", Seen("10.0.0.8"), true, false, Mac(kLaptop),
                   true},
        RecordCase{"SilentElsewhere", Silent("10.0.0.3"), true, false, std::nullopt, false},
        RecordCase{"SilentNotJudged", Silent("10.0.0.9"), false, false, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AfterForgetTest, UnmarksTheDevicesRecordsAndDropsItFromTheGone) {
  const std::vector<scan::ResultRecord> records = {Seen("10.0.0.1", kPrinter),
                                                   Seen("10.0.0.2", kLaptop), Silent("10.0.0.3"),
                                                   Silent("10.0.0.9")};

  // Only records[0] has this MAC, so only hosts[0] is cleared; the printer is not among the gone,
  // so that list stays as it was.
  ScanChanges changes = AfterForget(Judged(), records, Mac(kPrinter));
  EXPECT_FALSE(changes.hosts[0]);
  EXPECT_EQ(changes.hosts[1], Judged().hosts[1]);
  EXPECT_EQ(changes.gone, Judged().gone);

  // Seen by this scan and gone from an address it covered: both go.
  changes = AfterForget(Judged(), records, Mac(kLaptop));
  EXPECT_EQ(changes.hosts[0], Judged().hosts[0]);
  EXPECT_FALSE(changes.hosts[1]);
  // Stops here on a wrong count, since gone[0] is read next. Of the two gone devices only the
  // laptop leaves.
  ASSERT_EQ(changes.gone.size(), 1u);
  EXPECT_EQ(changes.gone[0].mac, Mac(kGone));

  changes = AfterForget(Judged(), records, Mac("00-11-22-33-44-99"));
  EXPECT_EQ(changes.hosts, Judged().hosts);
  EXPECT_EQ(changes.gone, Judged().gone) << "an unknown MAC changes nothing";

  // Fewer records than judged hosts (a reset store): no record, no reading past it.
  changes = AfterForget(Judged(), {}, Mac(kGone));
  EXPECT_EQ(changes.hosts, Judged().hosts);
  EXPECT_EQ(changes.gone.size(), 1u);
}

}  // namespace
}  // namespace zarvent::inventory
