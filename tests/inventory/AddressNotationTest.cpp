// Whatever notation a scan's prefix was typed in, the inventory records and
// judges the dotted decimal address; a file that holds addresses as typed is
// mended when opened.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>

#include "DeviceInventory.h"
#include "InventorySchema.h"
#include "InventoryTestSupport.h"
#include "RangeValidation.h"
#include "ScanTarget.h"

namespace zarvent::inventory {
namespace {

using testing::Mac;
using testing::Number;

constexpr char kPrinter[] = "00-11-22-33-44-10";
constexpr char kLaptop[] = "00-11-22-33-44-11";
constexpr char kPhone[] = "00-11-22-33-44-12";

// The records of a scan of prefix .10 to .12 as the scan gives them (the text
// as typed, the number as checked); an empty MAC: the address is silent.
std::vector<scan::ResultRecord> TypedScan(const std::string& prefix,
                                          const std::array<const char*, 3>& macs) {
  const auto range = scan::ValidateRange(prefix, "10", "12");
  if (!std::holds_alternative<scan::ScanRange>(range)) {
    ADD_FAILURE() << "the window refuses " << prefix;
    return {};
  }
  std::vector<scan::ResultRecord> records;
  const auto targets = scan::RangeTargets(std::get<scan::ScanRange>(range));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    scan::ResultRecord record = macs[i][0] ? testing::Seen(targets[i].address, macs[i])
                                           : testing::Silent(targets[i].address);
    record.ip = probe::Ipv4Address::FromNetworkOrder(targets[i].ip);
    records.push_back(std::move(record));
  }
  return records;
}

std::set<probe::MacAddress> GoneMacs(const ScanChanges& changes) {
  std::set<probe::MacAddress> macs;
  for (const Device& device : changes.gone) macs.insert(device.mac);
  return macs;
}

TEST(Ipv4AddressTest, OneTextPerNumber) {
  EXPECT_EQ(probe::DottedDecimal({0}), "0.0.0.0");
  EXPECT_EQ(probe::DottedDecimal({0xFFFFFFFFu}), "255.255.255.255");
  EXPECT_EQ(probe::DottedDecimal(probe::Ipv4Address::FromNetworkOrder(htonl(0x0A5F000Au))),
            "10.95.0.10");
  EXPECT_LT(probe::Ipv4Address{0x0A000009u}, probe::Ipv4Address{0x0A00000Au});
}

class AddressNotationTest : public ::testing::TestWithParam<const char*> {
 protected:
  std::string File() const { return folder_.Path() + "/devices.db"; }
  testing::TempFolder folder_;
};

TEST_P(AddressNotationTest, ANotationNeverMovesADeviceNorHidesAGoneOne) {
  DeviceInventory inventory(File());
  inventory.Record(TypedScan("10.95.0", {kPrinter, kLaptop, kPhone}), 1000);

  // The same devices at the same addresses, typed otherwise; the phone left.
  const auto typed = TypedScan(GetParam(), {kPrinter, kLaptop, ""});
  ASSERT_EQ(typed.size(), 3u);
  ASSERT_EQ(typed[0].address, std::string(GetParam()) + ".10") << "rows show the text as typed";
  ScanChanges changes = inventory.Record(typed, 2000);
  EXPECT_EQ(changes.MovedCount(), 0);
  EXPECT_EQ(changes.NewCount(), 0);
  EXPECT_EQ(GoneMacs(changes), (std::set{Mac(kPhone)}));
  ASSERT_EQ(changes.gone.size(), 1u);
  EXPECT_EQ(changes.gone[0].address, "10.95.0.12");
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->address, "10.95.0.10");
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->lastSeen, 2000);

  // The next ordinary scan: nothing moved; the laptop left too.
  changes = inventory.Record(TypedScan("10.95.0", {kPrinter, "", ""}), 3000);
  EXPECT_EQ(changes.MovedCount(), 0);
  EXPECT_EQ(GoneMacs(changes), (std::set{Mac(kLaptop), Mac(kPhone)}));
}

TEST_P(AddressNotationTest, AScanTypedSoRecordsDottedDecimal) {
  DeviceInventory inventory(File());
  const ScanChanges first = inventory.Record(TypedScan(GetParam(), {kPrinter, "", ""}), 1000);
  EXPECT_EQ(first.NewCount(), 1);
  ASSERT_EQ(inventory.Devices().size(), 1u);
  EXPECT_EQ(inventory.Devices()[0].address, "10.95.0.10");
  EXPECT_EQ(inventory.FindByAddress(Number("10.95.0.10"))->mac, Mac(kPrinter));

  const ScanChanges next = inventory.Judge(TypedScan("10.95.0", {kPrinter, "", ""}), 2000);
  EXPECT_EQ(next.MovedCount(), 0);
  EXPECT_EQ(next.NewCount(), 0);
}

// Prefixes the window and --prefix take for 10.95.0.
INSTANTIATE_TEST_SUITE_P(Notations, AddressNotationTest,
                         ::testing::Values("10.95.0", "0x0a.95.0", "010.095.000", "0XA.0x5F.0x0",
                                           "$a.$5f.$0", "x0A.95.0", "+10.+95.-0", "10. 95. 0",
                                           "0010.95.00"));

// A v2 file whose rows hold addresses as earlier scans typed them.
class TypedAddressFile : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    MigrateTo(db, 2, File());
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO devices VALUES"
                           " (x'001122334410', '0x0a.95.0.10', 'printer', 1, 'Maker', 100, 200),"
                           " (x'001122334411', '010.095.000.011', '', 0, '', 150, 250),"
                           " (x'001122334412', '10.95.0.12', 'phone', 3, 'Other', 120, 260),"
                           // Another MAC once at .10: two devices, both kept.
                           " (x'001122334413', '10. 95.0.10', '', 0, '', 50, 300),"
                           // No scan typed this: kept in the file as it is,
                           // but no device to read back.
                           " (x'001122334414', 'not an address', '', 0, '', 10, 20)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  std::string File() const { return folder_.Path() + "/devices.db"; }
  testing::TempFolder folder_;
};

TEST_F(TypedAddressFile, IsMendedWhenOpenedWithNothingLost) {
  DeviceInventory inventory(File());
  EXPECT_FALSE(inventory.MovedAside());
  using scan::NameSource;
  const std::vector<Device> expected = {
      {Mac("00-11-22-33-44-10"), "10.95.0.10", "printer", NameSource::Resolver, "Maker", 100, 200},
      {Mac("00-11-22-33-44-11"), "10.95.0.11", "", NameSource::None, "", 150, 250},
      {Mac("00-11-22-33-44-12"), "10.95.0.12", "phone", NameSource::Mdns, "Other", 120, 260},
      {Mac("00-11-22-33-44-13"), "10.95.0.10", "", NameSource::None, "", 50, 300},
  };
  EXPECT_EQ(inventory.Devices(), expected);
  EXPECT_EQ(inventory.FindByAddress(Number("10.95.0.10"))->mac, Mac("00-11-22-33-44-13"))
      << "the latest seen at the address";

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* version = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
  ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(version, 0), CurrentSchemaVersion());
  sqlite3_finalize(version);
  sqlite3_stmt* kept = nullptr;
  sqlite3_prepare_v2(db, "SELECT address FROM devices WHERE mac = x'001122334414'", -1, &kept,
                     nullptr);
  ASSERT_EQ(sqlite3_step(kept), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(kept, 0)), "not an address");
  sqlite3_finalize(kept);
  sqlite3_close(db);
}

TEST_F(TypedAddressFile, ALaterOrdinaryScanSeesNoMoveAndTheDepartedGone) {
  DeviceInventory inventory(File());
  // The printer and the phone where they were; the other two left.
  const ScanChanges changes = inventory.Record(TypedScan("10.95.0", {kPrinter, "", kPhone}), 1000);
  EXPECT_EQ(changes.MovedCount(), 0);
  EXPECT_EQ(changes.NewCount(), 0);
  EXPECT_EQ(GoneMacs(changes), (std::set{Mac("00-11-22-33-44-11"), Mac("00-11-22-33-44-13")}));
}

}  // namespace
}  // namespace zarvent::inventory
