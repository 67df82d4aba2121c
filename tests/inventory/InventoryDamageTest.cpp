// A damaged inventory against real SQLite files: what each call that meets
// the damage carries into the new file and says; and the state path through
// symbolic links.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "DeviceInventory.h"
#include "InventoryTestSupport.h"

namespace zarvent::inventory {
namespace {

using testing::Mac;
using testing::Seen;

// Large enough to spread the table and its index over many pages, which the cases below pick from.
// It must stay below 65536, because a device's number is held in the last two bytes of its MAC.
constexpr int kDevices = 3000;

// The number goes into the last two bytes, high byte first: 2999 is 11 * 256 + 183 and gives
// 00-22-00-00-0B-B7. The buffer holds these 17 characters and the terminator.
std::string MacOf(int i) {
  char text[18];
  std::snprintf(text, sizeof text, "00-22-00-00-%02X-%02X", i / 256, i % 256);
  return text;
}

std::string AddressOf(int i) {
  return "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
}

std::string NameOf(int i) { return "host-" + std::to_string(i) + ".a-longer-name.lan"; }

// Runs sql on the file outside the inventory; rows are the results.
std::vector<std::vector<std::string>> Query(const std::string& path, const std::string& sql) {
  // Each call has a connection of its own, closed before it returns, so no handle stays on the
  // file while a test spoils it. A NULL column comes back as an empty string. The checks are
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  sqlite3* db = nullptr;
  std::vector<std::vector<std::string>> rows;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      const auto* text = sqlite3_column_text(statement, c);
      rows.back().emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// A b-tree page of the file and the entries on it.
struct Page {
  // Counted from 1, as SQLite does; Spoil subtracts one to find the offset.
  int number = 0;
  // On a leaf of the table this is the number of rows that are lost with the page.
  int cells = 0;
};

// The pages of a table or index of one type ("leaf", "internal"), in key order.
std::vector<Page> Pages(const std::string& path, const std::string& name, const char* type) {
  // The order by path is what lets a case take front() and back() as the first and last leaf, or a
  // middle one by its position.
  std::vector<Page> pages;
  for (const auto& row : Query(path, "SELECT pageno, ncell FROM dbstat WHERE name = '" + name +
                                         "' AND pagetype = '" + type + "' ORDER BY path"))
    pages.push_back({std::stoi(row[0]), std::stoi(row[1])});
  return pages;
}

// The table's pages and those of its address index are kept apart, since a row lost from one may
// still be known from the other.
struct Layout {
  std::vector<Page> rows, rowsInterior, index, indexInterior;
};

// Overwrites whole pages with bytes no page has, as a bad sector or a torn
// write leaves them; returns the file's bytes.
std::string Spoil(const std::string& path, const std::vector<Page>& pages) {
  // The whole file is rewritten, so this must run while no connection is open and after the log
  // has gone into the file.
  std::string bytes = testing::ReadAll(path);
  // The page size is read from the file's own header, high byte first: 0x10 0x00 is 4096. Page 3
  // then covers the bytes from 8192 up to, but not including, 12288.
  const std::size_t size =
      static_cast<unsigned char>(bytes[16]) << 8 | static_cast<unsigned char>(bytes[17]);
  for (const Page& page : pages) {
    const std::size_t start = (static_cast<std::size_t>(page.number) - 1) * size;
    for (std::size_t i = start; i < start + size && i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(i * 7);
  }
  testing::WriteAll(path, bytes);
  return bytes;
}

int CellsOf(const std::vector<Page>& pages) {
  int cells = 0;
  for (const Page& page : pages) cells += page.cells;
  return cells;
}

// The call that meets the damage first.
enum class Call { Devices, Record, FindByMac, Forget };

// The pages are chosen by a function because their numbers are known only once the file has been
// written and measured. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct DamageCase {
  const char* name;
  std::function<std::vector<Page>(const Layout&)> spoiled;
  Call call;
  // Rows that still read whole, and what the address index adds.
  std::function<int(const Layout&, const std::vector<Page>&)> whole;
  // True when each device can be carried, either from its own row or from its index entry. That
  // holds for a spoiled index leaf too, because the rows themselves are then whole.
  bool indexReads;
};

// Counts only the spoiled pages that are leaves of the table; index pages in the list cost no row.
// Three spoiled leaves of 40 rows each would leave 3000 - 120 = 2880.
int AllButSpoiledRows(const Layout& layout, const std::vector<Page>& spoiled) {
  std::vector<Page> rows;
  for (const Page& page : spoiled)
    for (const Page& row : layout.rows)
      if (row.number == page.number) rows.push_back(page);
  return kDevices - CellsOf(rows);
}

std::vector<Page> Join(std::vector<Page> a, const std::vector<Page>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Between them the cases let each of the four calls be the first to meet damage. The positions
// taken from the layout rely on the minimum page counts that MakeLargeFile checks.
const DamageCase kDamageCases[] = {
    {"OneLeafOfRowsInTheMiddle",
     [](const Layout& l) { return std::vector{l.rows[l.rows.size() / 2]}; }, Call::Devices,
     AllButSpoiledRows, true},
    {"ThreeLeavesOfRowsApart",
     [](const Layout& l) {
       // With 21 leaves these are numbers 1, 10 and 19: there are readable leaves before, between
       // and after the spoiled ones, so reading has to resume after each gap.
       return std::vector{l.rows[1], l.rows[l.rows.size() / 2], l.rows[l.rows.size() - 2]};
     },
     Call::Record, AllButSpoiledRows, true},
    {"FirstAndLastLeafOfRows",
     [](const Layout& l) {
       // Devices are inserted with both number and MAC ascending, so device 0, which the FindByMac
       // branch looks up, is on the first of these leaves.
       return std::vector{l.rows.front(), l.rows.back()};
     },
     Call::FindByMac, AllButSpoiledRows, true},
    {"EveryInteriorPageOfRows", [](const Layout& l) { return l.rowsInterior; }, Call::Forget,
     [](const Layout&, const std::vector<Page>&) { return 0; }, true},
    {"LeafOfRowsAndTheWholeIndex",
     [](const Layout& l) {
       // The rows on this leaf are gone from both places, so this is the one case where fewer than
       // kDevices are carried and Record reports some as new.
       return Join(Join({l.rows[l.rows.size() / 3]}, l.index), l.indexInterior);
     },
     Call::Record, AllButSpoiledRows, false},
    {"OneLeafOfTheIndex", [](const Layout& l) { return std::vector{l.index[l.index.size() / 2]}; },
     Call::Record, AllButSpoiledRows, true},
};

class DamageTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  std::string File() const { return folder_.Path() + "/zarvent/devices.db"; }

  // A large inventory written as earlier scans left it, with its pages'
  // places; false when this SQLite cannot list pages.
  bool MakeLargeFile(Layout& layout) {
    { DeviceInventory made(File()); }
    // The inventory above has created the schema and closed again; the rows are then written
    // around it, with exact times and fields.
    sqlite3* db = nullptr;
    sqlite3_open(File().c_str(), &db);
    // One transaction for all the rows, instead of a commit for each.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO devices (mac, address, name, name_source, vendor, first_seen,"
                       " last_seen, label, note) VALUES (?, ?, ?, 1, 'Maker', ?, ?, ?, 'note')",
                       -1, &insert, nullptr);
    for (int i = 0; i < kDevices; ++i) {
      const probe::MacAddress mac = Mac(MacOf(i).c_str());
      const std::string address = AddressOf(i), name = NameOf(i);
      // The bound values are locals of one pass of the loop while a binding outlives the reset, so
      // SQLite is told to take copies.
      sqlite3_bind_blob(insert, 1, mac.data(), 6, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, address.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      // The times differ by device, 1005 and 2005 for number 5, so a row carried with another
      // row's times, or with the two swapped, is noticed.
      sqlite3_bind_int64(insert, 4, 1000 + i);
      sqlite3_bind_int64(insert, 5, 2000 + i);
      // A label outside ASCII shows that the text's bytes survive being carried over.
      const std::string label = "设备 " + std::to_string(i);
      sqlite3_bind_text(insert, 6, label.c_str(), -1, SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    // An open statement would keep sqlite3_close from closing the connection, and the rows could
    // then still be in the log when the file is spoiled.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);  // the last connection: the log goes into the file
    // dbstat exists only in an SQLite built with it, so this is asked before Pages queries it; the
    // count comes back as text.
    if (Query(File(),
              "SELECT count(*) FROM pragma_compile_options"
              " WHERE compile_options = 'ENABLE_DBSTAT_VTAB'")[0][0] != "1")
      return false;
    layout = {Pages(File(), "devices", "leaf"), Pages(File(), "devices", "internal"),
              Pages(File(), "devices_by_address", "leaf"),
              Pages(File(), "devices_by_address", "internal")};
    // The cases index into these lists, and one spoils nothing but the interior pages, so a file
    // too small for them would test nothing.
    EXPECT_GT(layout.rows.size(), 20u);
    EXPECT_GT(layout.index.size(), 5u);
    EXPECT_FALSE(layout.rowsInterior.empty());
    return true;
  }

  testing::TempFolder folder_;
};

// The order matters: the layout is measured on the intact file, the pages are spoiled with no
// connection open, and only then does the inventory open it. The last part reopens the file to
// show that what was carried is on disk and not just in memory.
TEST_P(DamageTest, WhatReadsIsCarriedIntoANewFileAndTheOldKeptAside) {
  const DamageCase& c = GetParam();
  Layout layout;
  if (!MakeLargeFile(layout)) GTEST_SKIP() << "this SQLite lists no pages (dbstat)";
  const std::vector<Page> spoiled = c.spoiled(layout);
  const std::string bytes = Spoil(File(), spoiled);
  // whole counts rows that keep all their fields, carried the devices expected in the new file. If
  // a spoiled leaf held 40 rows, whole is 2960; carried is 3000 when the index supplies those 40,
  // and 2960 when it does not.
  const int whole = c.whole(layout, spoiled);
  const int carried = c.indexReads ? kDevices : whole;

  DeviceInventory inventory(File());
  EXPECT_FALSE(inventory.Damage()) << "the schema reads: nothing is found at opening";
  // Every device again where it was, a later sighting.
  std::vector<scan::ResultRecord> again;
  for (int i = 0; i < kDevices; ++i) again.push_back(Seen(AddressOf(i), MacOf(i)));
  int expectedDevices = carried;
  switch (c.call) {
    case Call::Devices:
      EXPECT_EQ(static_cast<int>(inventory.Devices().size()), carried) << "from the new file";
      break;
    case Call::Record: {
      // 5000 is later than the latest planted sighting, 2000 + 2999 = 4999. No device counts as
      // moved, because those carried from the index keep their address as well as their MAC.
      const ScanChanges changes = inventory.Record(again, 5000);
      EXPECT_EQ(changes.NewCount(), kDevices - carried) << "only what did not read is new";
      EXPECT_EQ(changes.MovedCount(), 0);
      // Devices that could not be carried are added again by this scan, so the file ends up
      // complete.
      expectedDevices = kDevices;
      break;
    }
    case Call::FindByMac: {
      // This device's own row is spoiled, so its address and last sighting can come only from the
      // index.
      const auto first = inventory.FindByMac(Mac(MacOf(0).c_str()));
      ASSERT_TRUE(first) << "carried from the address index";
      EXPECT_EQ(first->address, AddressOf(0));
      EXPECT_EQ(first->lastSeen, 2000);
      break;
    }
    case Call::Forget:
      // No row can be reached through the table here, yet the device is found and removed, because
      // the carry-over happens within the call.
      EXPECT_TRUE(inventory.Forget(Mac(MacOf(5).c_str())));
      --expectedDevices;
      break;
  }
  ASSERT_TRUE(inventory.Damage()) << "found by the call";
  EXPECT_EQ(inventory.Damage()->carried, static_cast<std::size_t>(carried));
  ASSERT_TRUE(inventory.MovedAside());
  EXPECT_EQ(inventory.Damage()->movedTo, *inventory.MovedAside());
  // EXPECT_TRUE on the comparison keeps a failure from printing two whole database files.
  EXPECT_TRUE(testing::ReadAll(*inventory.MovedAside()) == bytes) << "kept as it was";

  DeviceInventory reopened(File());
  EXPECT_FALSE(reopened.Damage());
  EXPECT_FALSE(reopened.MovedAside());
  const std::vector<Device> devices = reopened.Devices();
  EXPECT_EQ(static_cast<int>(devices.size()), expectedDevices);
  // Counts the devices that came from whole rows. Forget removes one of them only if rows were
  // read at all: with the interior pages spoiled, whole is 0 and the forgotten device came from
  // the index without a name.
  int named = 0;
  for (const Device& device : devices) {
    // Undoes MacOf: the bytes 0x0B and 0xB7 give 11 * 256 + 183 = 2999.
    const int i = device.mac[4] * 256 + device.mac[5];
    EXPECT_EQ(device.address, AddressOf(i));
    // A device known only from the index has no name, and the scan in the Record case supplies
    // none, so an empty name marks a row that did not read whole.
    if (device.name.empty()) continue;
    ++named;
    EXPECT_EQ(device.name, NameOf(i));
    EXPECT_EQ(device.vendor, "Maker");
    EXPECT_EQ(device.label, "设备 " + std::to_string(i));
    EXPECT_EQ(device.note, "note");
    EXPECT_EQ(device.firstSeen, 1000 + i);
    // Record has moved the last sighting to 5000; the other calls must leave it alone.
    if (c.call != Call::Record) {
      EXPECT_EQ(device.lastSeen, 2000 + i);
    }
  }
  // Rows that read keep every field; the others have what the index held.
  EXPECT_EQ(named, whole - (c.call == Call::Forget && whole > 0 ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Places, DamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DamageEverywhereTest, AFileWhoseRowsDoNotReadIsReplacedByAnEmptyOne) {
  testing::TempFolder folder;
  const std::string file = folder.Path() + "/devices.db";
  { DeviceInventory made(file); }
  // The table's only page spoiled: the schema reads, the rows do not.
  const std::string bytes = Spoil(file, {{2, 0}});
  DeviceInventory inventory(file);
  EXPECT_TRUE(inventory.Devices().empty());
  ASSERT_TRUE(inventory.Damage());
  EXPECT_EQ(inventory.Damage()->carried, 0u);
  EXPECT_TRUE(testing::ReadAll(*inventory.MovedAside()) == bytes);
  // The replacement is a working inventory that still takes new devices.
  EXPECT_EQ(inventory.Record({Seen("10.0.0.1", "00-11-22-33-44-55")}, 1000).NewCount(), 1);
}

// ---- the state path through links

struct LinkCase {
  const char* name;
  // Makes folders and links under root; returns the path to open and, for
  // a refused one, the link the error names ("" when it opens).
  std::function<std::pair<std::string, std::string>(const std::string& root)> make;
};

// The target need not exist, which is how the dangling links are made. A relative target is
// resolved from the link's own folder.
void Link(const std::string& target, const std::string& link) {
  std::filesystem::create_directories(std::filesystem::path(link).parent_path());
  std::filesystem::create_symlink(target, link);
}

void Folder(const std::string& path) { std::filesystem::create_directories(path); }

// A case with an empty second path must open; otherwise that path is the link the error has to
// name, which is either the inventory's folder or the file.
const LinkCase kLinkCases[] = {
    {"StateHomeIsALink",
     [](const std::string& r) {
       Folder(r + "/elsewhere/state");
       Link(r + "/elsewhere/state", r + "/state");
       return std::pair{r + "/state/zarvent/devices.db", std::string()};
     }},
    {"HomeIsARelativeLinkAsOnImageBasedDesktops",
     [](const std::string& r) {
       Folder(r + "/var/home/ann");
       Link("var/home", r + "/home");
       return std::pair{r + "/home/ann/.local/state/zarvent/devices.db", std::string()};
     }},
    {"DotLocalIsALink",
     [](const std::string& r) {
       Folder(r + "/disk/local");
       Link(r + "/disk/local", r + "/ann/.local");
       return std::pair{r + "/ann/.local/state/zarvent/devices.db", std::string()};
     }},
    {"LinksAtEveryLevelAbove",
     [](const std::string& r) {
       // Mixes absolute and relative targets: la leads to a, lb inside it to a/b, and lc inside
       // that to c, so the file is made at c/zarvent/devices.db.
       Folder(r + "/a");
       Link(r + "/a", r + "/la");
       Folder(r + "/a/b");
       Link("b", r + "/a/lb");
       Folder(r + "/c");
       Link(r + "/c", r + "/a/b/lc");
       return std::pair{r + "/la/lb/lc/zarvent/devices.db", std::string()};
     }},
    {"TheInventoryFolderIsALink",
     [](const std::string& r) {
       Folder(r + "/other");
       Link(r + "/other", r + "/state/zarvent");
       return std::pair{r + "/state/zarvent/devices.db", r + "/state/zarvent"};
     }},
    {"TheInventoryFolderIsADanglingLink",
     [](const std::string& r) {
       Link(r + "/missing", r + "/state/zarvent");
       return std::pair{r + "/state/zarvent/devices.db", r + "/state/zarvent"};
     }},
    {"TheFileIsALinkToAnInventory",
     [](const std::string& r) {
       // The target is a real, closed inventory, so the refusal can only be due to the link and
       // not to what the file holds.
       Folder(r + "/other");
       { DeviceInventory elsewhere(r + "/other/devices.db"); }
       Link(r + "/other/devices.db", r + "/state/zarvent/devices.db");
       return std::pair{r + "/state/zarvent/devices.db", r + "/state/zarvent/devices.db"};
     }},
    {"TheFileIsADanglingLinkUnderALinkedHome",
     [](const std::string& r) {
       Folder(r + "/var/home/ann/.local/state/zarvent");
       Link("var/home", r + "/home");
       Link(r + "/other/devices.db", r + "/var/home/ann/.local/state/zarvent/devices.db");
       // The error is expected to name the path as it was given, through the linked home, not the
       // resolved one under var/home.
       return std::pair{r + "/home/ann/.local/state/zarvent/devices.db",
                        r + "/home/ann/.local/state/zarvent/devices.db"};
     }},
};

class StatePathTest : public ::testing::TestWithParam<LinkCase> {
 protected:
  testing::TempFolder folder_;
};

// Every file under root that is not a link or a folder.
std::set<std::string> FilesUnder(const std::string& root) {
  // The iterator does not descend into linked folders, so a file is listed once, under its real
  // place. is_regular_file follows links, hence the separate test for a link.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && !entry.is_symlink()) files.insert(entry.path().string());
  return files;
}

TEST_P(StatePathTest, LinksOnTheWayAreFollowedTheFileAndItsFolderRefused) {
  const auto [path, refused] = GetParam().make(folder_.Path());
  const std::set<std::string> before = FilesUnder(folder_.Path());
  // exists follows the link, so this is false for a dangling one; the same check at the end shows
  // whether opening created the target.
  const bool targetWas = !refused.empty() && std::filesystem::exists(refused);
  if (refused.empty()) {
    {
      // The inner scope closes the inventory before it is opened again and before the files are
      // counted.
      DeviceInventory inventory(path);
      EXPECT_FALSE(inventory.MovedAside());
      EXPECT_EQ(inventory.Record({Seen("10.0.0.1", "00-11-22-33-44-55")}, 1000).NewCount(), 1);
    }
    EXPECT_EQ(DeviceInventory(path).Devices().size(), 1u);
    // stat follows the links on the way to the file itself, and the mask leaves just the
    // permission bits: read and write for the owner, nothing for others.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FilesUnder(folder_.Path()).size(), before.size() + 1) << "the file, and no other";
    return;
  }
  // The constructor itself must throw; reaching the line after it is the failure.
  try {
    DeviceInventory inventory(path);
    ADD_FAILURE() << "opened through a link";
  } catch (const InventoryError& e) {
    EXPECT_EQ(e.GetKind(), InventoryError::Kind::Link);
    EXPECT_EQ(e.Path(), refused);
    EXPECT_EQ(e.SystemErrno(), 0);
  }
  // The sets of paths are compared, not their sizes, so a file replaced by another would show too.
  EXPECT_EQ(FilesUnder(folder_.Path()), before) << "nothing made, wherever the link points";
  EXPECT_EQ(std::filesystem::exists(refused), targetWas) << "a dangling link stays dangling";
}

INSTANTIATE_TEST_SUITE_P(Layouts, StatePathTest, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarvent::inventory
