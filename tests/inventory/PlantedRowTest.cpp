// Rows planted in the file (an earlier version's, or edited by hand) come
// back only as a scan could have recorded them: no control, format or
// invisible character in a name or vendor, no address that is not one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "DeviceInventory.h"
#include "InventoryTestSupport.h"

namespace zarvent::inventory {
namespace {

using testing::Mac;
using testing::Number;
using testing::Silent;

// The same six bytes as the blob x'001122334455' in SetUp's INSERT; change both together, or the
// lookups miss the planted row.
constexpr char kMac[] = "00-11-22-33-44-55";

// One row written straight into the table, and what the inventory must give back for it. An empty
// shownName or shownVendor means the planted text is refused while the device itself stays.
struct PlantedCase {
  const char* title;
  std::string address, name, vendor;  // as planted
  bool kept;                          // false: the row is no device
  std::string shownName, shownVendor;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.title; }

// Each case has a folder of its own, so no row is left over from another case.
class PlantedRowTest : public ::testing::TestWithParam<PlantedCase> {
 protected:
  void SetUp() override {
    // A temporary that makes the file with its devices table and is gone at the end of the
    // statement, before SQLite opens the file directly. Without it the INSERT below would have no
    // table to prepare against.
    DeviceInventory{File()};
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    // Plain SQL goes past whatever the inventory does to a record before storing it. The name
    // source is planted as 1, which the test expects back as Resolver when the name is kept.
    ASSERT_EQ(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO devices (mac, address, name, name_source, vendor, first_seen,"
                  " last_seen) VALUES (x'001122334455', ?, ?, 1, ?, 100, 200)",
                  -1, &insert, nullptr),
              SQLITE_OK);
    const PlantedCase& c = GetParam();
    // SQLite numbers its parameters from 1. The order of the list below must follow the question
    // marks: address, name, vendor.
    int column = 1;
    for (const std::string* text : {&c.address, &c.name, &c.vendor})
      sqlite3_bind_text(insert, column++, text->data(), static_cast<int>(text->size()),
                        SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // The statement goes first: sqlite3_close refuses to close a connection that still has one,
    // and the file would stay open under the test.
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  std::string File() const { return folder_.Path() + "/devices.db"; }
  testing::TempFolder folder_;
};

// The list, the lookups for a wake packet and a scan's gone list alike.
TEST_P(PlantedRowTest, ComesBackCheckedOrNotAtAll) {
  const PlantedCase& c = GetParam();
  DeviceInventory inventory(File());
  // A refused name takes its source with it: the row was planted with source 1, but an empty
  // shownName expects None. The times 100 and 200 are those of the INSERT.
  const std::optional<Device> expected =
      c.kept ? std::optional<Device>(
                   Device{Mac(kMac), c.address, c.shownName,
                          c.shownName.empty() ? scan::NameSource::None : scan::NameSource::Resolver,
                          c.shownVendor, 100, 200})
             : std::nullopt;
  EXPECT_EQ(inventory.Devices(), expected ? std::vector<Device>{*expected} : std::vector<Device>{});
  EXPECT_EQ(inventory.FindByMac(Mac(kMac)), expected);
  const std::string covered = c.kept ? c.address : "10.0.0.1";
  EXPECT_EQ(inventory.FindByAddress(Number(covered)), expected);
  scan::ResultRecord silent = Silent(covered);
  // Later than the planted last_seen of 200, so a silent address counts as a departure: a kept
  // device must be in the gone list, and a row that isn't kept must not.
  silent.observedAt = 300;
  const ScanChanges changes = inventory.Judge({silent}, 300);
  EXPECT_EQ(changes.gone, expected ? std::vector<Device>{*expected} : std::vector<Device>{});
  // A scan that sees the MAC again records it as the scan says.
  const ScanChanges seen = inventory.Record({testing::Seen("10.0.0.1", kMac, "printer")}, 400);
  ASSERT_TRUE(seen.hosts[0]);
  // A row that was not kept counts as never recorded, so its MAC is new to this scan; a kept one
  // already has a history, even if its name was refused.
  EXPECT_EQ(seen.hosts[0]->isNew, !c.kept);
  EXPECT_EQ(inventory.FindByMac(Mac(kMac))->name, "printer");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlantedRowTest,
    ::testing::Values(
        PlantedCase{"Plain", "10.0.0.1", "printer", "Maker", true, "printer", "Maker"},
        PlantedCase{"EscapeInName", "10.0.0.1", "\x1b]0;owned\x07\x1b[2J", "Maker", true, "",
                    "Maker"},
        PlantedCase{"BellInName", "10.0.0.1", "ding\a", "Maker", true, "", "Maker"},
        PlantedCase{"RightToLeftOverrideInName", "10.0.0.1",
                    "\xe2\x80\xae"
                    "99.0.0.01",
                    "Maker", true, "", "Maker"},
        PlantedCase{"ZeroWidthSpaceInName", "10.0.0.1",
                    "print\xe2\x80\x8b"
                    "er",
                    "Maker", true, "", "Maker"},
        PlantedCase{"NewlineInName", "10.0.0.1", "a\n10.0.0.2\tforged", "Maker", true, "", "Maker"},
        PlantedCase{"BrokenUtf8InName", "10.0.0.1", "\xc3(", "Maker", true, "", "Maker"},
        PlantedCase{"BlankName", "10.0.0.1", "   ", "Maker", true, "", "Maker"},
        PlantedCase{"OverlongName", "10.0.0.1", std::string(5000, 'a'), "Maker", true, "", "Maker"},
        PlantedCase{"EscapeInVendor", "10.0.0.1", "printer", "Ma\x1b[31mker", true, "printer", ""},
        PlantedCase{"OverrideInVendor", "10.0.0.1", "printer", "Ma\xe2\x80\xaeker", true, "printer",
                    ""},
        PlantedCase{"InvisibleInVendorTidied", "10.0.0.1", "printer", "Ma\xe2\x80\x8bker", true,
                    "printer", "Maker"},
        PlantedCase{"OverlongVendor", "10.0.0.1", "printer", std::string(300, 'v'), true, "printer",
                    ""},
        PlantedCase{"NewlineInAddress", "10.0.0.1\n10.0.0.2", "printer", "Maker", false, "", ""},
        PlantedCase{"EscapeInAddress", "10.0.0.1\x1b[2J", "printer", "Maker", false, "", ""},
        PlantedCase{"NotDottedDecimal", "010.0.0.1", "printer", "Maker", false, "", ""},
        PlantedCase{"NoAddress", "", "printer", "Maker", false, "", ""}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) {
      return std::string(info.param.title);
    });

}  // namespace
}  // namespace zarvent::inventory
