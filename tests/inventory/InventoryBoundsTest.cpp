// The inventory against a link whose device answers ARP from ever new MACs:
// what a scan records of them, the bound on the inventory and on the gone
// list, and the retention of passing devices.
#include "InventoryBounds.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "ChangeJudgement.h"
#include "DeviceInventory.h"
#include "InventoryTestSupport.h"

namespace zarvent::inventory {
namespace {

using testing::Seen;

constexpr std::int64_t kNow = 1797000000;

// A distinct MAC for each number, of the IEEE's unicast space.
probe::MacAddress MacNumber(std::uint32_t n, std::uint8_t top = 0x00) {
  return {top,
          0x1b,
          static_cast<std::uint8_t>(n >> 24),
          static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n)};
}

std::string AddressNumber(std::uint32_t n) {
  return "10." + std::to_string(n >> 16 & 0xFF) + "." + std::to_string(n >> 8 & 0xFF) + "." +
         std::to_string(n & 0xFF);
}

// Address k answered by the MACs first .. first + count - 1.
scan::ResultRecord Answering(std::uint32_t k, std::uint32_t first, int count) {
  scan::ResultRecord record = Seen(AddressNumber(k));
  for (int i = 0; i < count; ++i) record.macs.push_back({MacNumber(first + i), ""});
  return record;
}

Device Known(std::uint32_t mac, std::uint32_t address, std::int64_t first, std::int64_t last,
             std::string name = {}) {
  Device device;
  device.mac = MacNumber(mac);
  device.address = AddressNumber(address);
  device.name = std::move(name);
  device.firstSeen = first;
  device.lastSeen = last;
  return device;
}

struct FloodCase {
  const char* what;
  int macsPerAddress;
  int addresses;
  bool flooded;
};

class MacsPerAddressTest : public ::testing::TestWithParam<FloodCase> {};

// Up to four MACs on an address are a conflict or a multi-homed host, all
// recorded; more are made up: none of the new ones is recorded, and the
// scan says how many MACs it saw.
TEST_P(MacsPerAddressTest, MoreThanFourAreNotRecorded) {
  const FloodCase& c = GetParam();
  std::vector<scan::ResultRecord> records;
  for (int k = 1; k <= c.addresses; ++k)
    records.push_back(Answering(k, static_cast<std::uint32_t>(k * 100), c.macsPerAddress));
  const Judgement judged = JudgeScan(records, {}, kNow, kMaxNewDevicesPerScan);
  const int macs = c.macsPerAddress * c.addresses;
  EXPECT_EQ(judged.changes.floodMacs, c.flooded ? macs : 0);
  EXPECT_EQ(judged.rows.size(), c.flooded ? 0u : static_cast<std::size_t>(macs));
  EXPECT_EQ(judged.changes.unrecordedNew, c.flooded ? macs : 0);
  // They are new all the same.
  EXPECT_EQ(judged.changes.NewCount(), c.addresses);
}

INSTANTIATE_TEST_SUITE_P(Cases, MacsPerAddressTest,
                         ::testing::Values(FloodCase{"one", 1, 3, false},
                                           FloodCase{"conflict", 2, 3, false},
                                           FloodCase{"four", 4, 3, false},
                                           FloodCase{"five", 5, 1, true},
                                           FloodCase{"eight on a /24", 8, 254, true}),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A flooded address's known device is still recorded where it is.
TEST(InventoryBoundsTest, AKnownDeviceOnAFloodedAddressIsRecorded) {
  KnownDevices known;
  known.byMac.emplace(MacNumber(100), Known(100, 1, kNow - 50, kNow - 10, "nas"));
  const Judgement judged = JudgeScan({Answering(1, 100, 8)}, known, kNow, kMaxNewDevicesPerScan);
  ASSERT_EQ(judged.rows.size(), 1u);
  EXPECT_EQ(judged.rows[0].mac, MacNumber(100));
  EXPECT_EQ(judged.rows[0].lastSeen, kNow);
  EXPECT_EQ(judged.changes.unrecordedNew, 7);
}

// New devices beyond the room are left out in the scan's order: the first
// ones are recorded.
TEST(InventoryBoundsTest, NewDevicesBeyondTheRoomAreLeftOutInScanOrder) {
  std::vector<scan::ResultRecord> records;
  for (std::uint32_t k = 1; k <= kMaxNewDevicesPerScan + 6; ++k)
    records.push_back(Answering(k, 5000 - k, 1));  // MACs descend as addresses ascend
  const Judgement judged = JudgeScan(records, {}, kNow, kMaxNewDevicesPerScan);
  EXPECT_EQ(judged.rows.size(), static_cast<std::size_t>(kMaxNewDevicesPerScan));
  EXPECT_EQ(judged.changes.unrecordedNew, 6);
  EXPECT_EQ(judged.changes.floodMacs, 0);
  std::set<probe::MacAddress> recorded;
  for (const Device& row : judged.rows) recorded.insert(row.mac);
  EXPECT_TRUE(recorded.count(MacNumber(4999)));
  EXPECT_FALSE(recorded.count(MacNumber(5000 - kMaxNewDevicesPerScan - 1)));

  const Judgement full = JudgeScan(records, {}, kNow, 0);
  EXPECT_TRUE(full.rows.empty());
  EXPECT_EQ(full.changes.unrecordedNew, kMaxNewDevicesPerScan + 6);
}

// A range whose passing devices were each replaced by another new MAC
// churns: from kMinChurnedAddresses such addresses on, their new devices
// are not recorded. Named or returning devices that left make no churn.
TEST(InventoryBoundsTest, ARangeAnsweringFromFreshMacsIsNotRecorded) {
  struct Case {
    const char* what;
    int addresses;
    const char* name;
    std::int64_t firstSeen;
    bool churns;
  } cases[] = {
      {"passing devices replaced", kMinChurnedAddresses, "", kNow - 60, true},
      {"one address fewer", kMinChurnedAddresses - 1, "", kNow - 60, false},
      {"named devices replaced", kMinChurnedAddresses, "laptop", kNow - 60, false},
      {"returning devices replaced", kMinChurnedAddresses, "", kNow - 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KnownDevices known;
    std::vector<scan::ResultRecord> records;
    for (int k = 1; k <= c.addresses; ++k) {
      known.atCovered.push_back(Known(1000 + k, k, c.firstSeen, kNow - 60, c.name));
      records.push_back(Answering(k, 2000 + k, 1));
    }
    const Judgement judged = JudgeScan(records, known, kNow, kMaxNewDevicesPerScan);
    EXPECT_EQ(judged.changes.floodMacs, c.churns ? c.addresses : 0);
    EXPECT_EQ(judged.rows.size(), c.churns ? 0u : static_cast<std::size_t>(c.addresses));
    EXPECT_EQ(judged.changes.GoneCount(), c.addresses);
  }
}

// The gone list keeps the devices most worth a look and counts the rest.
TEST(InventoryBoundsTest, TheGoneListIsBoundedAndCountsWhatItLeftOut) {
  std::vector<Device> gone;
  for (int i = 0; i < kMaxGoneListed + 500; ++i) {
    const std::int64_t seen = kNow - 100 + i % 50;
    gone.push_back(Known(i, i, seen, seen));  // passing
  }
  gone[7].name = "printer";
  gone[7].lastSeen = kNow - 99999;
  gone[8].firstSeen = kNow - 100000;
  gone[8].lastSeen = kNow - 99000;
  EXPECT_EQ(BoundGoneList(gone), 500);
  ASSERT_EQ(gone.size(), static_cast<std::size_t>(kMaxGoneListed));
  // The named one and the returning one first, however long ago; then the
  // passing ones seen latest.
  EXPECT_EQ(gone[0].mac, MacNumber(8));
  EXPECT_EQ(gone[1].mac, MacNumber(7));
  for (std::size_t i = 3; i < gone.size(); ++i) EXPECT_LE(gone[i].lastSeen, gone[i - 1].lastSeen);

  std::vector<Device> few = {Known(1, 1, kNow, kNow), Known(2, 2, kNow - 5, kNow)};
  const std::vector<Device> before = few;
  EXPECT_EQ(BoundGoneList(few), 0);
  EXPECT_EQ(few, before);  // in the order they came
}

class BoundedInventoryTest : public ::testing::Test {
 protected:
  std::string File() const { return folder_.Path() + "/state/zarvent/devices.db"; }

  // Puts count devices straight into the file, MAC numbers from first on,
  // named (seen by two scans) or passing, last seen at lastSeen.
  void Plant(int count, std::uint32_t first, bool named, std::int64_t lastSeen) {
    { DeviceInventory create(File()); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO devices (mac, address, name, first_seen, last_seen)"
                       " VALUES (?, '10.200.0.1', ?, ?, ?)",
                       -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
      const probe::MacAddress mac = MacNumber(first + static_cast<std::uint32_t>(i));
      sqlite3_bind_blob(insert, 1, mac.data(), 6, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, named ? "host" : "", -1, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 3, named ? lastSeen - 10 : lastSeen);
      sqlite3_bind_int64(insert, 4, lastSeen);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  testing::TempFolder folder_;
};

// Passing devices go once the retention has passed since they were seen;
// named ones and those seen by two scans stay.
TEST_F(BoundedInventoryTest, PassingDevicesAreDroppedAfterTheRetention) {
  DeviceInventory inventory(File());
  inventory.Record(
      {Seen("10.0.0.1", "00-1B-00-00-00-01"), Seen("10.0.0.2", "00-1B-00-00-00-02", "printer"),
       Seen("10.0.0.3", "00-1B-00-00-00-03")},
      kNow);
  inventory.Record({Seen("10.0.0.3", "00-1B-00-00-00-03")}, kNow + 60);  // seen again
  const std::vector<scan::ResultRecord> elsewhere = {Seen("10.9.9.9")};
  inventory.Record(elsewhere, kNow + kPassingRetentionSeconds);
  EXPECT_EQ(inventory.Devices().size(), 3u);
  inventory.Record(elsewhere, kNow + kPassingRetentionSeconds + 1);
  const std::vector<Device> left = inventory.Devices();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].name, "printer");
  EXPECT_EQ(left[1].address, "10.0.0.3");
}

// A passing device that comes back after the retention is known: the scan
// that sees it again is judged before the retention drops anything.
TEST_F(BoundedInventoryTest, APassingDeviceBackAfterTheRetentionIsNoNewDevice) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.1", "00-1B-00-00-00-01")}, kNow);
  const ScanChanges back = inventory.Record({Seen("10.0.0.1", "00-1B-00-00-00-01")},
                                            kNow + kPassingRetentionSeconds + 1);
  ASSERT_EQ(back.hosts.size(), 1u);
  ASSERT_TRUE(back.hosts[0].has_value());
  EXPECT_FALSE(back.hosts[0]->isNew);
  ASSERT_EQ(inventory.Devices().size(), 1u);
  EXPECT_EQ(inventory.Devices()[0].firstSeen, kNow);
}

// At kMaxDevices, passing devices make room, those seen longest ago first.
TEST_F(BoundedInventoryTest, AFullInventoryDropsPassingDevicesFirst) {
  Plant(kMaxDevices - 3, 0, true, kNow - 100);
  Plant(2, 0x100000, false, kNow - 200);  // the oldest passing ones
  Plant(1, 0x200000, false, kNow - 50);
  DeviceInventory inventory(File());
  const ScanChanges changes =
      inventory.Record({Answering(1, 0x300001, 1), Answering(2, 0x300002, 1)}, kNow);
  EXPECT_EQ(changes.unrecordedNew, 0);
  EXPECT_EQ(inventory.Devices().size(), static_cast<std::size_t>(kMaxDevices));
  EXPECT_FALSE(inventory.FindByMac(MacNumber(0x100000)));
  EXPECT_FALSE(inventory.FindByMac(MacNumber(0x100001)));
  EXPECT_TRUE(inventory.FindByMac(MacNumber(0x200000)));
  EXPECT_TRUE(inventory.FindByMac(MacNumber(0x300001)));
  EXPECT_TRUE(inventory.FindByMac(MacNumber(0x300002)));
}

// An inventory full of devices that came back or were named records no new
// one, and says how many it left out; the known ones are still recorded.
TEST_F(BoundedInventoryTest, AnInventoryFullOfNamedDevicesRecordsNoNewOne) {
  Plant(kMaxDevices, 0, true, kNow - 100);
  DeviceInventory inventory(File());
  const ScanChanges changes = inventory.Record(
      {Answering(1, 7, 1), Answering(2, 0x300001, 1), Answering(3, 0x300002, 1)}, kNow);
  EXPECT_EQ(changes.unrecordedNew, 2);
  EXPECT_EQ(changes.NewCount(), 2);
  EXPECT_EQ(inventory.Devices().size(), static_cast<std::size_t>(kMaxDevices));
  EXPECT_FALSE(inventory.FindByMac(MacNumber(0x300001)));
  EXPECT_EQ(inventory.FindByMac(MacNumber(7))->lastSeen, kNow);
}

// An address that holds thousands of devices (an earlier version's file,
// grown by a device inventing MACs): the gone list reads a few of them, the
// named one first however long ago it was seen, and counts every one.
TEST_F(BoundedInventoryTest, AnAddressWithThousandsOfGoneDevicesIsListedBounded) {
  Plant(3000, 0, false, kNow - 100);
  Plant(1, 0x900000, true, kNow - 50000);
  DeviceInventory inventory(File());
  const ScanChanges changes = inventory.Record({testing::Silent("10.200.0.1")}, kNow);
  ASSERT_FALSE(changes.gone.empty());
  EXPECT_LE(changes.gone.size(), static_cast<std::size_t>(kMaxGoneListed));
  EXPECT_EQ(changes.gone.front().mac, MacNumber(0x900000));
  EXPECT_EQ(changes.GoneCount(), 3001);
}

// Many scans of a /24 whose device answers every address from eight new
// MACs leave the inventory as the real devices made it: the device known
// before is still recorded, nothing is added.
TEST_F(BoundedInventoryTest, AChurningPeerOverManyScansAddsNothing) {
  DeviceInventory inventory(File());
  inventory.Record({Answering(3, 3, 1)}, kNow - 60);
  std::uint32_t next = 0x400000;
  for (int scan = 0; scan < 20; ++scan) {
    std::vector<scan::ResultRecord> records;
    for (std::uint32_t k = 1; k <= 254; ++k) {
      records.push_back(Answering(k, next, 8));
      next += 8;
    }
    records[2].macs.insert(records[2].macs.begin(), {MacNumber(3), ""});
    const ScanChanges changes = inventory.Record(records, kNow + scan * 60);
    EXPECT_EQ(changes.floodMacs, 254 * 8 + 1);
    EXPECT_EQ(changes.unrecordedNew, 254 * 8);
    EXPECT_EQ(changes.GoneCount(), 0);
  }
  const std::vector<Device> devices = inventory.Devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].lastSeen, kNow + 19 * 60);
}

}  // namespace
}  // namespace zarvent::inventory
