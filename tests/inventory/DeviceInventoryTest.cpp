// The inventory against real SQLite files in a temporary folder.
#include "DeviceInventory.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "InventorySchema.h"
#include "InventoryTestSupport.h"

namespace zarvent::inventory {
namespace {

using testing::Mac;
using testing::Seen;
using testing::Silent;

// Feeds DeviceInventory hand-made scans and checks both what Record and Judge report and what the
// file gives back afterwards. A scan is a list of records with a time that is just a small number,
// so a later scan is one with a larger number. The rows live in the file and not in the object, so
// many tests close one inventory and open another on the same path. Other tests prepare the file
// itself (damaged, foreign, of an earlier or later schema) or the file system below it. Work that
// needs a second process, another user or a mount runs in a forked child, which can report only
// through its exit status.
constexpr char kPrinter[] = "00-11-22-33-44-55";
constexpr char kLaptop[] = "00-11-22-33-44-66";
constexpr char kPhone[] = "02-AA-BB-CC-DD-EE";  // locally administered

class DeviceInventoryTest : public ::testing::Test {
 protected:
  // The two folders below the temporary one are not made here. A test that writes the file before
  // an inventory opens it has to call create_directories first.
  std::string File() const { return folder_.Path() + "/state/zarvent/devices.db"; }
  testing::TempFolder folder_;
};

TEST_F(DeviceInventoryTest, NewFileIsPrivateInAPrivateFolderAndUsesWal) {
  {
    // The inner scope closes the inventory, so the checks below look at what stays on disk.
    DeviceInventory inventory(File());
    EXPECT_FALSE(inventory.MovedAside());
    EXPECT_TRUE(inventory.Devices().empty());
  }
  struct stat st {};
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: owner only, no
  // execute bit.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((folder_.Path() + "/state/zarvent").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* mode = nullptr;
  // SQLite keeps WAL mode in the file itself, so a plain connection that sets nothing still reads
  // it back.
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);
  sqlite3_close(db);
}

TEST_F(DeviceInventoryTest, DefaultPathFollowsXdgStateHome) {
  const char* saved = std::getenv("XDG_STATE_HOME");
  // Copied, because the setenv below may invalidate the text getenv pointed to.
  const std::string keep = saved ? saved : "";
  setenv("XDG_STATE_HOME", "/srv/state", 1);
  EXPECT_EQ(DeviceInventory::DefaultPath(), "/srv/state/zarvent/devices.db");
  // The XDG rules want an absolute path, so a relative one counts as unset and the default below
  // HOME applies.
  setenv("XDG_STATE_HOME", "relative/is/ignored", 1);
  setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(DeviceInventory::DefaultPath(), "/home/ann/.local/state/zarvent/devices.db");
  // A variable that was unset is removed again: set to an empty string it would still exist for
  // the tests that follow.
  if (saved)
    setenv("XDG_STATE_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

TEST_F(DeviceInventoryTest, FirstScanFindsEveryDeviceNewAndRecordsIt) {
  DeviceInventory inventory(File());
  // One record for each case: a named device, a silent address, an address that answers without a
  // MAC, and a device without a name. changes.hosts runs parallel to this list, so hosts[2] speaks
  // of 10.0.0.3.
  const std::vector<scan::ResultRecord> scan = {Seen("10.0.0.1", kPrinter, "printer.lan"),
                                                Silent("10.0.0.2"), Seen("10.0.0.3"),
                                                Seen("10.0.0.4", kPhone)};
  const ScanChanges changes = inventory.Record(scan, 1000);
  ASSERT_EQ(changes.hosts.size(), 4u);
  ASSERT_TRUE(changes.hosts[0]);
  EXPECT_TRUE(changes.hosts[0]->isNew);
  EXPECT_EQ(changes.hosts[0]->firstSeen, 1000);
  EXPECT_FALSE(changes.hosts[1]) << "not present: no device";
  EXPECT_FALSE(changes.hosts[2]) << "behind a router, no MAC of its own: not inventoried";
  ASSERT_TRUE(changes.hosts[3]) << "a locally administered MAC is recorded like others";
  // The printer and the phone; the records without a device count as nothing.
  EXPECT_EQ(changes.NewCount(), 2);
  EXPECT_EQ(changes.MovedCount(), 0);
  EXPECT_EQ(changes.GoneCount(), 0);

  const auto printer = inventory.FindByMac(Mac(kPrinter));
  ASSERT_TRUE(printer);
  // After one scan the first and the last time are both that scan's.
  EXPECT_EQ(*printer, (Device{Mac(kPrinter), "10.0.0.1", "printer.lan", scan::NameSource::Resolver,
                              "Maker", 1000, 1000}));
  EXPECT_EQ(inventory.Devices().size(), 2u);
}

TEST_F(DeviceInventoryTest, GroupAndZeroMacsAreNoDevices) {
  DeviceInventory inventory(File());
  // The lowest bit of the first octet marks a group address: FF and 01 have it set. The zero MAC
  // does not, so it has to be refused on its own. The phone's 02 sets only the next bit, which
  // means locally administered, and it is recorded in the test above.
  const ScanChanges changes = inventory.Record(
      {Seen("10.0.0.1", "FF-FF-FF-FF-FF-FF"), Seen("10.0.0.2", "00-00-00-00-00-00"),
       Seen("10.0.0.3", "01-00-5E-00-00-01")},
      1000);
  for (const auto& host : changes.hosts) EXPECT_FALSE(host);
  EXPECT_TRUE(inventory.Devices().empty());
}

TEST_F(DeviceInventoryTest, MovedGoneAndBackAfterGone) {
  DeviceInventory inventory(File());
  // The state the next two scans are judged against: both devices known since 1000, the printer
  // with a name.
  inventory.Record({Seen("10.0.0.1", kPrinter, "printer"), Seen("10.0.0.2", kLaptop)}, 1000);

  // The printer took another address; the laptop is off.
  ScanChanges changes =
      inventory.Record({Silent("10.0.0.1"), Silent("10.0.0.2"), Seen("10.0.0.3", kPrinter)}, 2000);
  ASSERT_TRUE(changes.hosts[2]);
  EXPECT_FALSE(changes.hosts[2]->isNew);
  EXPECT_EQ(changes.hosts[2]->previousAddress, "10.0.0.1");
  EXPECT_EQ(changes.hosts[2]->previousSeen, 1000);
  EXPECT_EQ(changes.hosts[2]->firstSeen, 1000);
  EXPECT_EQ(changes.hosts[2]->lastSeen, 2000);
  ASSERT_EQ(changes.gone.size(), 1u) << "the printer moved within the scan: not gone";
  EXPECT_EQ(changes.gone[0].mac, Mac(kLaptop));
  EXPECT_EQ(changes.gone[0].lastSeen, 1000);
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->address, "10.0.0.3");
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->name, "printer") << "kept without a new name";
  EXPECT_EQ(inventory.FindByMac(Mac(kLaptop))->lastSeen, 1000) << "gone: left as last seen";

  // The laptop is back where it was: neither new nor moved nor gone.
  changes = inventory.Record({Seen("10.0.0.2", kLaptop), Seen("10.0.0.3", kPrinter)}, 3000);
  ASSERT_TRUE(changes.hosts[0]);
  EXPECT_FALSE(changes.hosts[0]->isNew);
  EXPECT_FALSE(changes.hosts[0]->previousAddress);
  EXPECT_EQ(changes.hosts[0]->firstSeen, 1000);
  EXPECT_TRUE(changes.gone.empty());
  EXPECT_EQ(inventory.FindByMac(Mac(kLaptop))->lastSeen, 3000);
}

TEST_F(DeviceInventoryTest, AnAddressOutsideTheScanSaysNothingAboutItsDevice) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.1", kPrinter), Seen("10.0.1.1", kLaptop)}, 1000);
  const ScanChanges changes = inventory.Record({Seen("10.0.0.1", kPrinter)}, 2000);
  EXPECT_TRUE(changes.gone.empty());
}

TEST_F(DeviceInventoryTest, AnAddressPresentWithoutAMacKeepsItsDevice) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.1", kPrinter), Seen("10.0.0.2", kLaptop)}, 1000);
  // .1 answered but its MAC was not learnt; .2 is held by another device.
  const ScanChanges changes = inventory.Record({Seen("10.0.0.1"), Seen("10.0.0.2", kPhone)}, 2000);
  // The answer without a MAC at .1 may well be the printer's, so it is not called gone. At .2
  // another MAC answered and the laptop turned up nowhere else, so it is.
  ASSERT_EQ(changes.gone.size(), 1u);
  EXPECT_EQ(changes.gone[0].mac, Mac(kLaptop));
}

TEST_F(DeviceInventoryTest, ConflictRecordsEachMacAtTheAddress) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.1", kPrinter)}, 1000);
  scan::ResultRecord conflict = Seen("10.0.0.1", kPrinter);
  // A conflict is one record with two MACs, not two records with one address.
  conflict.macs.push_back({Mac(kLaptop), ""});
  const ScanChanges changes = inventory.Record({conflict}, 2000);
  ASSERT_TRUE(changes.hosts[0]);
  EXPECT_TRUE(changes.hosts[0]->isNew) << "a new device in conflict with a known one counts";
  EXPECT_EQ(changes.hosts[0]->firstSeen, 1000) << "of the first MAC";
  // Two rows may hold the same address: the MAC tells devices apart, the address does not.
  EXPECT_EQ(inventory.FindByMac(Mac(kLaptop))->address, "10.0.0.1");
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->address, "10.0.0.1");
}

// A name answered for a conflicted address is nobody's: the second device
// must not be recorded under the first one's name, and the first keeps its
// own. One device's several interfaces share its name.
TEST_F(DeviceInventoryTest, ConflictGivesNeitherDeviceTheAddressName) {
  struct Case {
    const char* what;
    bool printerKnown;     // recorded at the address before, as "printer.lan"
    bool oneDevice;        // the two MACs are one host's interfaces
    const char* answered;  // the name the address answered in the conflicting scan
    const char* printerName;
    const char* laptopName;
  };
  // In the first three cases the MACs are two devices, so the answered name goes to neither: the
  // printer keeps printer.lan even when other.lan is answered, and has no name if it was not known
  // before. In the last case both MACs are one host, and both rows take host.lan.
  const Case cases[] = {
      {"known and new", true, false, "printer.lan", "printer.lan", ""},
      {"known renamed meanwhile", true, false, "other.lan", "printer.lan", ""},
      {"both new", false, false, "printer.lan", "", ""},
      {"one multi-homed host", false, true, "host.lan", "host.lan", "host.lan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file for each case, or the devices recorded by one case would already be known in the
    // next.
    const std::string file = folder_.Path() + "/" + c.what + ".db";
    DeviceInventory inventory(file);
    // Gives the printer a name of its own before the conflict. Without this its row is first made
    // by the conflicting scan.
    if (c.printerKnown) inventory.Record({Seen("10.0.0.14", kPrinter, "printer.lan")}, 1000);
    scan::ResultRecord both = Seen("10.0.0.14", kPrinter, c.answered);
    both.macs.push_back({Mac(kLaptop), ""});
    both.oneDevice = c.oneDevice;
    inventory.Record({both}, 2000);
    ASSERT_TRUE(inventory.FindByMac(Mac(kPrinter)));
    ASSERT_TRUE(inventory.FindByMac(Mac(kLaptop)));
    EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->name, c.printerName);
    EXPECT_EQ(inventory.FindByMac(Mac(kLaptop))->name, c.laptopName);
    EXPECT_EQ(inventory.FindByMac(Mac(kLaptop))->address, "10.0.0.14");
    // Seen again alone, the laptop takes the name its address answers.
    inventory.Record({Seen("10.0.0.15", kLaptop, "laptop.lan")}, 3000);
    // The empty name was no lasting verdict: one scan without a conflict is enough to fill it.
    EXPECT_EQ(inventory.FindByMac(Mac(kLaptop))->name, "laptop.lan");
  }
}

TEST_F(DeviceInventoryTest, OneMacAtSeveralAddressesStaysWhereItWas) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.2", kPrinter)}, 1000);
  const ScanChanges changes =
      inventory.Record({Seen("10.0.0.1", kPrinter), Seen("10.0.0.2", kPrinter)}, 2000);
  EXPECT_EQ(changes.MovedCount(), 0);
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->address, "10.0.0.2");
}

TEST_F(DeviceInventoryTest, JudgeWritesNothing) {
  DeviceInventory inventory(File());
  // Judge gives the verdict Record would give, here one new device, but the list below stays
  // empty.
  const ScanChanges changes = inventory.Judge({Seen("10.0.0.1", kPrinter)}, 1000);
  EXPECT_EQ(changes.NewCount(), 1);
  EXPECT_TRUE(inventory.Devices().empty());
}

TEST_F(DeviceInventoryTest, FindByAddressGivesTheLatestAndForgetRemoves) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.1", kPrinter)}, 1000);
  // The laptop took the address later, in a scan that did not cover the printer's move.
  inventory.Record({Seen("10.0.0.1", kLaptop)}, 2000);
  EXPECT_EQ(inventory.FindByAddress(testing::Number("10.0.0.1"))->mac, Mac(kLaptop));
  EXPECT_FALSE(inventory.FindByAddress(testing::Number("10.0.0.9")));
  EXPECT_TRUE(inventory.Forget(Mac(kLaptop)));
  // The result tells whether there was a row to remove, so the second call says false.
  EXPECT_FALSE(inventory.Forget(Mac(kLaptop)));
  // The printer's older row was there all along and is the latest again once the laptop's is
  // removed.
  EXPECT_EQ(inventory.FindByAddress(testing::Number("10.0.0.1"))->mac, Mac(kPrinter));
  // Forgotten, it is new again.
  EXPECT_EQ(inventory.Judge({Seen("10.0.0.1", kLaptop)}, 3000).NewCount(), 1);
}

TEST_F(DeviceInventoryTest, RecordsSurviveReopening) {
  // The temporary is destroyed at the end of the statement, so the file is closed before it is
  // opened again.
  DeviceInventory(File()).Record({Seen("10.0.0.1", kPrinter)}, 1000);
  DeviceInventory again(File());
  EXPECT_EQ(again.Devices().size(), 1u);
  // No new device: the judgement rests on the row read from the file, not on memory of the first
  // object.
  EXPECT_EQ(again.Judge({Seen("10.0.0.1", kPrinter)}, 2000).NewCount(), 0);
}

// Two processes recording at once, each many scans with devices of its own
// and devices both see: every device once, none lost, the latest time kept.
TEST_F(DeviceInventoryTest, TwoProcessesRecordingAtOnceLoseAndDoubleNothing) {
  // Braces, since DeviceInventory(File()); would declare a function named File. The temporary is
  // closed at once, so no SQLite connection is carried across the forks, which SQLite does not
  // allow.
  DeviceInventory{File()};  // made before, so both open the same one
  constexpr int kScans = 40;
  auto mac = [](int owner, int i) {
    char text[18];
    // Seventeen characters and the ending zero fill the buffer. The index takes the last two
    // pairs: mac(1, 257) is 00-01-00-00-01-01. Owners 1 and 2 are the processes, 9 marks the
    // devices both see.
    std::snprintf(text, sizeof text, "00-%02X-00-00-%02X-%02X", owner, i / 256, i % 256);
    return std::string(text);
  };
  pid_t children[2];
  for (int owner = 1; owner <= 2; ++owner) {
    children[owner - 1] = fork();
    ASSERT_GE(children[owner - 1], 0);
    if (children[owner - 1] == 0) {
      // An exception must not leave the child, or it would run on in a second copy of the test
      // program. _exit also skips the destructors, so the child does not destroy the parent's
      // folder_.
      try {
        DeviceInventory inventory(File());
        for (int s = 0; s < kScans; ++s) {
          std::vector<scan::ResultRecord> records;
          for (int i = 0; i < 10; ++i) {
            // Each scan puts ten fresh MACs at the same ten addresses: scan 0 uses indexes 0 to 9,
            // scan 39 uses 390 to 399.
            records.push_back(Seen("10." + std::to_string(owner) + ".0." + std::to_string(i),
                                   mac(owner, s * 10 + i)));
            records.push_back(Seen("10.9.0." + std::to_string(i), mac(9, i)));
          }
          // Both processes count from 1000 at their own pace, so one may record an earlier time
          // after the other has recorded a later one.
          inventory.Record(records, 1000 + s);
        }
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails here too, not only one that caught an exception.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  DeviceInventory inventory(File());
  const std::vector<Device> devices = inventory.Devices();
  std::set<probe::MacAddress> distinct;
  for (const Device& d : devices) distinct.insert(d.mac);
  // Two processes with 40 scans of 10 devices of their own make 800, and the 10 shared ones make
  // 810.
  EXPECT_EQ(devices.size(), 2u * kScans * 10 + 10);
  EXPECT_EQ(distinct.size(), devices.size());
  const auto shared = inventory.FindByMac(Mac(mac(9, 3).c_str()));
  ASSERT_TRUE(shared);
  // Whichever process comes first records its scan 0, so the first time is 1000 in any
  // interleaving.
  EXPECT_EQ(shared->firstSeen, 1000);
  // The last scan of both is at 1039. A row that took the time of the latest write instead of the
  // greatest could end lower.
  EXPECT_EQ(shared->lastSeen, 1000 + kScans - 1);
}

// What a file that is not a usable inventory holds, and how it was made.
struct BadFile {
  const char* name;
  // Writes the file at path and returns the bytes it then holds, to compare with the file moved
  // aside.
  std::string (*make)(const std::string& path);
};

std::string Garbage(const std::string& path) {
  // Lacks the header text that SQLite files begin with.
  const std::string bytes(5000, '\x5a');
  testing::WriteAll(path, bytes);
  return bytes;
}

std::string WithSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // Read only after the close, when SQLite has finished writing the file.
  return testing::ReadAll(path);
}

// The cases go from no database at all to one that passes for ours at first sight. Each has to
// fail a different check: the header, the length, the tables, the columns.
const BadFile kBadFiles[] = {
    {"Garbage", Garbage},
    {"TruncatedSqlite",
     [](const std::string& path) {
       // The blob is larger than a page and spills over several. Cut to 1500 bytes, the file keeps
       // its header but is far shorter than the header says.
       WithSql(path, "CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(20000));");
       std::string bytes = testing::ReadAll(path).substr(0, 1500);
       testing::WriteAll(path, bytes);
       return bytes;
     }},
    {"SomeoneElsesDatabase",
     [](const std::string& path) { return WithSql(path, "CREATE TABLE notes(text TEXT);"); }},
    {"OurVersionWithoutOurColumns",
     [](const std::string& path) {
       // The version number is one the schema has had, so it alone must not be taken as proof that
       // the columns are there.
       return WithSql(path, "CREATE TABLE devices(x); PRAGMA user_version = 2;");
     }},
};

class BadFileTest : public DeviceInventoryTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, IsMovedAsideKeptAndReplaced) {
  std::filesystem::create_directories(std::filesystem::path(File()).parent_path());
  // Made before the inventory opens the path, so opening meets the bad file and not a missing one.
  const std::string bytes = GetParam().make(File());
  DeviceInventory inventory(File());
  ASSERT_TRUE(inventory.MovedAside());
  EXPECT_NE(*inventory.MovedAside(), File());
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print thousands of raw bytes when it
  // fails.
  EXPECT_TRUE(testing::ReadAll(*inventory.MovedAside()) == bytes) << "never deleted, never changed";
  EXPECT_EQ(inventory.Record({Seen("10.0.0.1", kPrinter)}, 1000).NewCount(), 1);
  EXPECT_EQ(DeviceInventory(File()).Devices().size(), 1u);
  // The new file is a usable inventory, so opening it again moves nothing.
  EXPECT_FALSE(DeviceInventory(File()).MovedAside());
}

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores; hence the names in kBadFiles have no spaces.
INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceInventoryTest, DamageFoundWhileRecordingMovesTheFileAside) {
  {
    // Closing the last connection brings the WAL back into the main file. Without this scope the
    // rows could still be in the WAL when the file is read below.
    DeviceInventory inventory(File());
    std::vector<scan::ResultRecord> many;
    for (int i = 0; i < 3000; ++i) {
      char mac[18];
      std::snprintf(mac, sizeof mac, "00-22-00-00-%02X-%02X", i / 256, i % 256);
      many.push_back(Seen("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), mac));
    }
    inventory.Record(many, 1000);
  }
  // The header and the schema stay whole; the pages of rows do not.
  std::string bytes = testing::ReadAll(File());
  ASSERT_GT(bytes.size(), 40000u);
  // Starts at 8192, two pages of SQLite's default 4096 bytes, and writes a fixed pattern, so the
  // damage is the same in each run.
  for (std::size_t i = 8192; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  testing::WriteAll(File(), bytes);

  DeviceInventory inventory(File());
  // This device was in the damaged file, yet it counts as new below, because the new file starts
  // without rows.
  const ScanChanges changes = inventory.Record({Seen("10.1.0.1", "00-22-00-00-00-01")}, 2000);
  ASSERT_TRUE(inventory.MovedAside());
  ASSERT_TRUE(inventory.Damage()) << "said after recording, not only at opening";
  EXPECT_EQ(inventory.Damage()->movedTo, *inventory.MovedAside());
  EXPECT_TRUE(testing::ReadAll(*inventory.MovedAside()) == bytes);
  EXPECT_EQ(changes.NewCount(), 1) << "recorded into the new file";
  EXPECT_EQ(inventory.Devices().size(), 1u);
}

// Runs body as nobody, for the folder modes to bind root too; its exit
// status is the test's verdict.
template <typename Body>
int AsNobody(const std::string& folder, Body body) {
  // Done while still root: the child gives up its rights and must still be able to write in the
  // folder and change its mode.
  chown(folder.c_str(), 65534, 65534);
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, since without root the process may no longer change it. Setting the
    // real, effective and saved ids together leaves no way back to root.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(90);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 99 stands for death by a signal and 90 for ids that could not be changed; the body below uses
  // 10 to 16, so a failed verdict names the step.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(DeviceInventoryTest, ReadOnlyFolderIsAClearErrorAndLosesNothing) {
  const std::string folder = folder_.Path();
  const std::string file = folder + "/devices.db";
  // Assertions made in the child would not reach the parent's result, so each step returns a
  // number of its own.
  const int verdict = AsNobody(folder, [&] {
    try {
      DeviceInventory(file).Record({Seen("10.0.0.1", kPrinter)}, 1000);
    } catch (...) {
      return 10;
    }
    // The file itself stays writable. What fails is making files beside it, which SQLite needs for
    // its WAL or journal.
    chmod(folder.c_str(), 0500);
    try {
      DeviceInventory inventory(file);
      inventory.Record({Seen("10.0.0.2", kLaptop)}, 2000);
      return 11;  // written into a read-only folder?
    } catch (const InventoryError& e) {
      if (e.GetKind() != InventoryError::Kind::Unwritable) return 12;
    }
    try {
      // Here the folder for the file cannot even be made, which has to give the same kind of
      // error.
      DeviceInventory(folder + "/new/devices.db");
      return 13;
    } catch (const InventoryError& e) {
      if (e.GetKind() != InventoryError::Kind::Unwritable) return 14;
    }
    // Opened up again, so that the file can be read back in WAL mode and the folder can be
    // cleared.
    chmod(folder.c_str(), 0700);
    try {
      DeviceInventory inventory(file);
      // One device means the laptop was not recorded even in part. An unwritable file must not
      // pass for a damaged one, so nothing was moved aside.
      if (inventory.MovedAside() || inventory.Devices().size() != 1) return 15;
    } catch (...) {
      return 16;
    }
    return 0;
  });
  EXPECT_EQ(verdict, 0);
}

// A full disk: a tiny file system of its own, in a mount namespace of a
// child's own, so nothing outside sees it.
TEST_F(DeviceInventoryTest, FullFolderIsAClearErrorAndLosesNothing) {
  const std::string folder = folder_.Path() + "/small";
  std::filesystem::create_directories(folder);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The new namespace starts with the parent's mounts, and shared ones would still pass the new
    // mount on. Making them private from the root down keeps the tmpfs inside the child. 77 says
    // that the system does not allow this.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=96k") != 0)
      _exit(77);
    const std::string file = folder + "/devices.db";
    try {
      // One device fits, so there is something to lose when the large scan fails.
      DeviceInventory(file).Record({Seen("10.0.0.1", kPrinter)}, 1000);
    } catch (...) {
      _exit(10);
    }
    std::vector<scan::ResultRecord> many;
    for (int i = 0; i < 20000; ++i) {
      char mac[18];
      std::snprintf(mac, sizeof mac, "00-33-00-00-%02X-%02X", i / 256, i % 256);
      // The 40-letter names alone come to 800 000 bytes, and the file system holds 98 304.
      many.push_back(Seen("10.2." + std::to_string(i / 256) + "." + std::to_string(i % 256), mac,
                          std::string(40, 'n')));
    }
    try {
      DeviceInventory(file).Record(many, 2000);
      _exit(11);  // 20 000 devices in 96 KiB?
    } catch (const InventoryError& e) {
      if (e.GetKind() != InventoryError::Kind::Full) _exit(12);
    }
    try {
      DeviceInventory inventory(file);
      // Still the one device from before: the scan that did not fit left none of its rows, and a
      // full disk was not taken for damage.
      if (inventory.MovedAside() || inventory.Devices().size() != 1) _exit(13);
    } catch (...) {
      _exit(14);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Checked before the verdict, as 77 is not a failure of the inventory.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DeviceInventoryTest, EarlierVersionIsMigratedWithItsRows) {
  std::filesystem::create_directories(std::filesystem::path(File()).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  // Builds the schema as version 1 had it, so the row below is written in that version's columns.
  MigrateTo(db, 1, File());
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO devices VALUES (x'001122334455', '10.0.0.1', 'printer', 1,"
                         " 'Maker', 100, 200)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  DeviceInventory inventory(File());
  EXPECT_FALSE(inventory.MovedAside());
  // The lookup goes by the address as a number, while the old row was given only its text; it has
  // to be found all the same.
  EXPECT_EQ(inventory.FindByAddress(testing::Number("10.0.0.1")),
            (Device{Mac(kPrinter), "10.0.0.1", "printer", scan::NameSource::Resolver, "Maker", 100,
                    200}));
  sqlite3_open(File().c_str(), &db);
  sqlite3_stmt* version = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
  ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
  // The file now states the current version, so the next opening has no steps left to run.
  EXPECT_EQ(sqlite3_column_int(version, 0), CurrentSchemaVersion());
  sqlite3_finalize(version);
  sqlite3_close(db);
}

TEST_F(DeviceInventoryTest, LaterVersionIsRefusedAndLeftAlone) {
  std::filesystem::create_directories(std::filesystem::path(File()).parent_path());
  // 99 has to stay above CurrentSchemaVersion() for this test to mean anything.
  const std::string bytes = WithSql(File(), "CREATE TABLE devices(mac); PRAGMA user_version = 99;");
  try {
    DeviceInventory inventory(File());
    FAIL() << "opened a later version's file";
  } catch (const InventoryError& e) {
    EXPECT_EQ(e.GetKind(), InventoryError::Kind::TooNew);
  }
  EXPECT_TRUE(testing::ReadAll(File()) == bytes);
  // Counts the entries of the folder. One means that no copy was moved aside and no WAL or journal
  // was left next to the file.
  EXPECT_EQ(std::distance(
                std::filesystem::directory_iterator(std::filesystem::path(File()).parent_path()),
                std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace zarvent::inventory
