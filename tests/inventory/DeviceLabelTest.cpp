// The user's names and notes: which are taken, stored by MAC beside what
// the scans record, kept by the scans and the retention, written whole by
// two writers at once, and an import all or nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "DeviceInventory.h"
#include "DeviceLabel.h"
#include "InventoryBounds.h"
#include "InventoryTestSupport.h"

namespace zarvent::inventory {
namespace {

using testing::Mac;
using testing::Seen;

// Checks the names and notes a user gives to devices, first the rule CheckLabel applies to the
// bare text, then what DeviceInventory does with them in a real file. SetLabel and ImportLabels
// write them, while Record writes what the network shows into the same rows, so most tests mix the
// two and look for one side overwriting the other. Refused text has to leave the file as it was,
// and text put into the file by other means is checked again when read. One test forks two writers
// to show that the edits hold between processes too.
constexpr char kPrinter[] = "00-1B-21-0A-0B-0C";
constexpr char kLaptop[] = "3C-22-FB-00-00-01";

// Repeats a whole UTF-8 character, which std::string(n, c) cannot do, as it repeats a single byte.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct LabelCase {
  const char* title;
  std::string label, note;
  // Empty means that the pair is accepted.
  std::optional<LabelProblem> problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the title instead of the raw bytes
// of the struct.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.title; }

class CheckLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(CheckLabelTest, TakesOrRefusesAsNamesAre) {
  EXPECT_EQ(CheckLabel(GetParam().label, GetParam().note), GetParam().problem);
}

// The lengths stand on both sides of each limit: 64 and 65 for a label, 1000 and 1001 for a note.
// Line breaks, tabs and blank text are fine in a note but not in a label. Some texts are split
// into two literals because a hex escape takes in all hex digits that follow: "\xae99" would be
// one escape that is too large, while "\xae" "99" is the byte and two digits.
INSTANTIATE_TEST_SUITE_P(
    Labels, CheckLabelTest,
    ::testing::Values(
        LabelCase{"Empty", "", "", std::nullopt},
        LabelCase{"Chinese", "财务打印机", "二楼东侧, 墨盒 X2", std::nullopt},
        LabelCase{"CombiningMarksAndScripts", "Café ١٢ नमस्ते", "", std::nullopt},
        // Counted in code points, not bytes: 64 Chinese characters are 192.
        LabelCase{"SixtyFourChinese", Repeat("名", 64), "", std::nullopt},
        LabelCase{"SixtyFiveChinese", Repeat("名", 65), "", LabelProblem::LabelTooLong},
        LabelCase{"SixtyFiveAscii", std::string(65, 'a'), "", LabelProblem::LabelTooLong},
        LabelCase{"NoteOfAThousand", "", Repeat("注", 1000), std::nullopt},
        LabelCase{"NoteOfAThousandAndOne", "", Repeat("注", 1001), LabelProblem::NoteTooLong},
        LabelCase{"NoteWithLinesAndTabs", "nas", "line one\n\tline two\n\n", std::nullopt},
        LabelCase{"NoteOfBlankLines", "", "  \n  ", std::nullopt},
        LabelCase{"NewlineInLabel", "a\nb", "", LabelProblem::Invisible},
        LabelCase{"TabInLabel", "a\tb", "", LabelProblem::Invisible},
        LabelCase{"CarriageReturnInNote", "", "a\r\nb", LabelProblem::Invisible},
        LabelCase{"EscapeInNote", "", "\x1b[2J", LabelProblem::Invisible},
        LabelCase{"RightToLeftOverrideInLabel",
                  "\xe2\x80\xae"
                  "99.0.0.01",
                  "", LabelProblem::Invisible},
        LabelCase{"IsolateInNote", "",
                  "a\xe2\x81\xa6"
                  "b",
                  LabelProblem::Invisible},
        LabelCase{"ZeroWidthSpaceInLabel",
                  "print\xe2\x80\x8b"
                  "er",
                  "", LabelProblem::Invisible},
        LabelCase{"ZeroWidthJoinerInNote", "",
                  "a\xe2\x80\x8d"
                  "b",
                  LabelProblem::Invisible},
        LabelCase{"ByteOrderMarkInLabel", "\xef\xbb\xbfnas", "", LabelProblem::Invisible},
        LabelCase{"LabelOfSpaces", "   ", "", LabelProblem::Invisible},
        LabelCase{"HangulFillerLabel", "\xe3\x85\xa4", "", LabelProblem::Invisible},
        LabelCase{"BrokenUtf8InLabel", "\xc3(", "", LabelProblem::NotUtf8},
        LabelCase{"SurrogateInNote", "", "\xed\xa0\x80", LabelProblem::NotUtf8},
        LabelCase{"OverlongEncoding", "\xc0\xaf", "", LabelProblem::NotUtf8},
        // The label's problem is told before the note's.
        LabelCase{"BothWrong", std::string(65, 'a'), "\x1b", LabelProblem::LabelTooLong}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.title); });

class DeviceLabelTest : public ::testing::Test {
 protected:
  // The folder zarvent is not made here; a test that writes the file by hand makes it first.
  std::string File() const { return folder_.Path() + "/zarvent/devices.db"; }
  testing::TempFolder folder_;
};

TEST_F(DeviceLabelTest, SetLabelKeepsItThroughScansAndReopening) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.9", kPrinter, "printer.lan")}, 1000);
  EXPECT_TRUE(inventory.SetLabel(Mac(kPrinter), "财务打印机", "二楼\n东侧"));
  // SetLabel changes only devices that have a row. It says false for the unknown laptop and adds
  // none, which the count at the end confirms.
  EXPECT_FALSE(inventory.SetLabel(Mac(kLaptop), "laptop", ""));
  // This scan changes the name and the address, both of which belong to the network, and has to
  // leave the user's two fields alone.
  inventory.Record({Seen("10.0.0.10", kPrinter, "other.lan")}, 2000);
  // Read through a second inventory, so the answer comes from the file.
  const std::optional<Device> printer = DeviceInventory(File()).FindByMac(Mac(kPrinter));
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->label, "财务打印机");
  EXPECT_EQ(printer->note, "二楼\n东侧");
  EXPECT_EQ(printer->name, "other.lan");
  EXPECT_EQ(printer->address, "10.0.0.10");
  EXPECT_EQ(inventory.Devices().size(), 1u);
}

TEST_F(DeviceLabelTest, RefusedLabelWritesNothing) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.9", kPrinter)}, 1000);
  ASSERT_TRUE(inventory.SetLabel(Mac(kPrinter), "before", "kept"));
  try {
    // The text holds U+202E, which turns the direction of what follows. The literal is split
    // because b is a hex digit and would join the escape.
    inventory.SetLabel(Mac(kPrinter),
                       "a\xe2\x80\xae"
                       "b",
                       "");
    FAIL() << "took a direction override";
  } catch (const LabelRefused& e) {
    EXPECT_EQ(e.Problem(), LabelProblem::Invisible);
  }
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->label, "before");
  // The new note was empty and fine by itself, but the refused label keeps it from being written
  // as well.
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->note, "kept");
}

// A device seen once and never named by the network is dropped after the
// retention, unless the user named it or wrote a note.
TEST_F(DeviceLabelTest, NamedByTheUserIsNeverPassing) {
  DeviceInventory inventory(File());
  // None of the three has a name from the network. The third gets no label either and shows what
  // happens to the others without one.
  inventory.Record({Seen("10.0.0.1", kPrinter), Seen("10.0.0.2", kLaptop),
                    Seen("10.0.0.3", "02-00-00-00-00-03")},
                   1000);
  ASSERT_TRUE(inventory.SetLabel(Mac(kPrinter), "财务打印机", ""));
  // A note without a label is enough to keep a device.
  ASSERT_TRUE(inventory.SetLabel(Mac(kLaptop), "", "visitor, keep"));
  // One second past the retention. The scan covers none of the three addresses, so it drops the
  // third device for its age and not for being silent.
  inventory.Record({Seen("10.0.0.50", "02-00-00-00-00-50")}, 1000 + kPassingRetentionSeconds + 1);
  std::set<std::string> left;
  // FormatMac writes the same dashed capitals as the constants, so the texts can be compared.
  for (const Device& d : inventory.Devices()) left.insert(probe::FormatMac(d.mac));
  EXPECT_EQ(left, (std::set<std::string>{kPrinter, kLaptop, "02-00-00-00-00-50"}));
}

TEST_F(DeviceLabelTest, RestoreUndoesForgetButNeverOverwrites) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.9", kPrinter, "printer.lan")}, 1000);
  inventory.SetLabel(Mac(kPrinter), "财务打印机", "note");
  // Forget removes the row, so whoever wants to undo it has to hold a copy from before.
  const Device before = *inventory.FindByMac(Mac(kPrinter));
  ASSERT_TRUE(inventory.Forget(Mac(kPrinter)));
  EXPECT_TRUE(inventory.Restore(before));
  // The whole device comes back, with its times, name, label and note, not just the MAC.
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter)), before);
  // Seen again meanwhile: the newer row stands.
  inventory.Forget(Mac(kPrinter));
  inventory.Record({Seen("10.0.0.7", kPrinter)}, 5000);
  EXPECT_FALSE(inventory.Restore(before));
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->address, "10.0.0.7");
}

// The file of the version before the user's names: every row kept, the
// names and notes empty, and settable.
TEST_F(DeviceLabelTest, StepOnAnEarlierFileKeepsItsRows) {
  std::filesystem::create_directories(std::filesystem::path(File()).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  // Version 4 has seven columns and none for the label or the note, so the rows below are inserted
  // without them.
  MigrateTo(db, 4, File());
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO devices VALUES (x'001B210A0B0C', '10.0.0.1', 'printer', 1,"
                         " 'Maker', 100, 200), (x'3C22FB000001', '10.0.0.2', '', 0, '', 300, 300)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  DeviceInventory inventory(File());
  EXPECT_FALSE(inventory.MovedAside());
  EXPECT_EQ(
      inventory.Devices(),
      (std::vector<Device>{
          {Mac(kPrinter), "10.0.0.1", "printer", scan::NameSource::Resolver, "Maker", 100, 200},
          {Mac(kLaptop), "10.0.0.2", "", scan::NameSource::None, "", 300, 300}}));
  // Shows that the step added columns that can be written, not only ones that read as empty.
  EXPECT_TRUE(inventory.SetLabel(Mac(kLaptop), "笔记本", ""));
  EXPECT_EQ(DeviceInventory(File()).FindByMac(Mac(kLaptop))->label, "笔记本");
}

// A label or note planted in the file that CheckLabel refuses comes back
// as none, the rest of the device as it was.
TEST_F(DeviceLabelTest, PlantedLabelIsReadBackChecked) {
  {
    DeviceInventory inventory(File());
    inventory.Record({Seen("10.0.0.9", kPrinter, "printer.lan")}, 1000);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  // char(8238) is U+202E, the same character SetLabel refuses. Plain SQL goes past that check, so
  // only the reading side can catch it.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE devices SET label = 'a' || char(8238) || 'b', note = 'fine'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::optional<Device> printer = DeviceInventory(File()).FindByMac(Mac(kPrinter));
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->label, "");
  // The note 'fine' would pass by itself. Label and note are judged as a pair, so one bad half
  // empties both.
  EXPECT_EQ(printer->note, "");
  EXPECT_EQ(printer->name, "printer.lan");
}

// Two processes (two windows, or a window and the command line) naming at
// once while one also records scans: every edit stands, no row doubles.
TEST_F(DeviceLabelTest, TwoWritersAtOnceLoseAndDoubleNothing) {
  // Writer 0 names the even indexes and writer 1 the odd ones, 30 each. The index has to fit the
  // last pair of the MAC and the last part of the address.
  constexpr int kDevices = 60;
  auto mac = [](int i) {
    char text[18];
    std::snprintf(text, sizeof text, "02-00-00-00-00-%02X", i);
    return std::string(text);
  };
  {
    // The rows must exist before the fork, since SetLabel says false for a device without one. The
    // scope closes the connection, which must not be carried into the children.
    DeviceInventory inventory(File());
    std::vector<scan::ResultRecord> records;
    for (int i = 0; i < kDevices; ++i)
      records.push_back(Seen("10.0.0." + std::to_string(i + 1), mac(i)));
    inventory.Record(records, 1000);
  }
  pid_t children[2];
  for (int writer = 0; writer < 2; ++writer) {
    children[writer] = fork();
    ASSERT_GE(children[writer], 0);
    if (children[writer] == 0) {
      try {
        DeviceInventory inventory(File());
        // Each names its half; the first also records a scan of all now
        // and then; the second also imports a row of the first's half
        // that it names the same.
        for (int i = writer; i < kDevices; i += 2) {
          // A false here would mean that the row was missing for a moment while the other process
          // wrote.
          if (!inventory.SetLabel(Mac(mac(i).c_str()), "设备 " + std::to_string(i),
                                  "by " + std::to_string(writer)))
            _exit(2);
          // Six scans, at indexes 0, 10, 20 and so on up to 50. Each covers all sixty devices,
          // including those the other writer is naming, and so could undo its edits if whole rows
          // were written back.
          if (writer == 0 && i % 10 == 0) {
            std::vector<scan::ResultRecord> records;
            for (int k = 0; k < kDevices; ++k)
              records.push_back(Seen("10.0.0." + std::to_string(k + 1), mac(k)));
            inventory.Record(records, 2000 + i);
          }
          // substr(15) takes the last pair, so index 1 imports 02-00-00-00-01-01. These MACs lie
          // outside the sixty, one for each of this writer's 30 turns, and ImportLabels adds them
          // as new rows.
          if (writer == 1)
            inventory.ImportLabels({{Mac(("02-00-00-00-01-" + mac(i).substr(15)).c_str()),
                                     "imported", std::nullopt, 0}});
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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  DeviceInventory inventory(File());
  const std::vector<Device> devices = inventory.Devices();
  // The sixty recorded before the fork and the 30 imported make 90. Fewer would be a lost import,
  // more a doubled row.
  EXPECT_EQ(devices.size(), static_cast<std::size_t>(kDevices + kDevices / 2));
  for (int i = 0; i < kDevices; ++i) {
    const std::optional<Device> device = inventory.FindByMac(Mac(mac(i).c_str()));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->label, "设备 " + std::to_string(i));
    // The remainder gives the writer: index 7 has to say "by 1".
    EXPECT_EQ(device->note, "by " + std::to_string(i % 2));
  }
}

TEST_F(DeviceLabelTest, ImportNamesAddsAndCountsInOneGo) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.1", kPrinter), Seen("10.0.0.2", kLaptop)}, 1000);
  inventory.SetLabel(Mac(kLaptop), "笔记本", "old note");
  // The third value is the note. Left out with std::nullopt it keeps the note the device has; an
  // empty text is a value like any other.
  const ImportCounts counts = inventory.ImportLabels({
      {Mac(kPrinter), "财务打印机", "", 2},
      {Mac(kLaptop), "笔记本", std::nullopt, 3},        // as it is
      {Mac("02-00-00-00-00-09"), "备用", "未上架", 4},  // added
      {Mac("02-00-00-00-00-0A"), "", "", 5},            // nothing to add
  });
  EXPECT_EQ(counts.named, 1);
  EXPECT_EQ(counts.added, 1);
  // The laptop, whose label is already the same, and the last entry, which has no row and brings
  // no text to make one for.
  EXPECT_EQ(counts.unchanged, 2);
  EXPECT_FALSE(counts.full);
  EXPECT_EQ(inventory.FindByMac(Mac(kLaptop))->note, "old note");
  const std::optional<Device> added = inventory.FindByMac(Mac("02-00-00-00-00-09"));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->label, "备用");
  EXPECT_EQ(added->address, "");
  // No address and a time of 0 mark a device that no scan has seen yet.
  EXPECT_EQ(added->lastSeen, 0);
  EXPECT_FALSE(inventory.FindByMac(Mac("02-00-00-00-00-0A")));

  // Seen by a scan later: neither new nor moved, first seen then, named.
  const ScanChanges changes = inventory.Record({Seen("10.0.0.3", "02-00-00-00-00-09")}, 5000);
  ASSERT_TRUE(changes.hosts[0]);
  EXPECT_FALSE(changes.hosts[0]->isNew);
  // The row had an empty address, and leaving that is not reported as a move.
  EXPECT_FALSE(changes.hosts[0]->previousAddress);
  const Device seen = *inventory.FindByMac(Mac("02-00-00-00-00-09"));
  EXPECT_EQ(seen.address, "10.0.0.3");
  // The first time is that of the first scan to see it, not the 0 it was imported with.
  EXPECT_EQ(seen.firstSeen, 5000);
  EXPECT_EQ(seen.label, "备用");
}

TEST_F(DeviceLabelTest, ImportOfARefusedEntryWritesNothing) {
  DeviceInventory inventory(File());
  inventory.Record({Seen("10.0.0.1", kPrinter)}, 1000);
  // The good entry comes first, so an import that wrote entry by entry would have named the
  // printer before it met the label of 65 letters. The empty label below shows that it did not.
  EXPECT_THROW(inventory.ImportLabels(
                   {{Mac(kPrinter), "ok", "", 2}, {Mac(kLaptop), std::string(65, 'a'), "", 3}}),
               LabelRefused);
  EXPECT_EQ(inventory.FindByMac(Mac(kPrinter))->label, "");
  EXPECT_FALSE(inventory.FindByMac(Mac(kLaptop)));
}

}  // namespace
}  // namespace zarvent::inventory
