// The command line's words for the inventory: --changes lines, the device
// list in its three formats, and hostile names that must not break a row.
#include "InventoryTexts.h"

#include <gtest/gtest.h>

using namespace zarvent;
using namespace zarvent::cli;

namespace {

// The name holds a tab and a line break, the two characters that would split a cell or a row of
// the text output, so every test using this device also checks how they are handled.
inventory::Device Printer() {
  inventory::Device d;
  d.mac = {0x00, 0x1B, 0x21, 0x0A, 0x0B, 0x0C};
  d.address = "192.168.1.9";
  d.name = "printer\tfloor\n2";
  d.nameSource = scan::NameSource::Mdns;
  d.vendor = "Intel Corporate";
  d.firstSeen = 1797000000;  // 2026-12-11T14:40:00Z
  d.lastSeen = 1797406800;   // 2026-12-16T07:40:00Z
  return d;
}

// An empty name is printed as 无 in the change lines.
scan::ResultRecord Seen(const char* address, probe::MacAddress mac, const char* name = "") {
  scan::ResultRecord r;
  r.address = address;
  r.presence = scan::Presence::Answered;
  r.name = name;
  r.macs.push_back({mac, ""});
  return r;
}

}  // namespace

TEST(InventoryTextsTest, ChangesListNewMovedAndGoneThenTheCounts) {
  const std::vector<scan::ResultRecord> records = {
      Seen("192.168.1.2", {0x02, 0, 0, 0, 0, 2}, "phone"),
      Seen("192.168.1.3", {0x00, 0x1B, 0x21, 0, 0, 3}), Seen("192.168.1.4", {0x02, 0, 0, 0, 0, 4})};
  inventory::ScanChanges changes;
  inventory::DeviceHistory fresh, moved, same;
  fresh.isNew = true;
  moved.previousAddress = "192.168.1.30";
  moved.previousSeen = 1797000000;
  changes.hosts = {fresh, moved, same};
  changes.gone = {Printer()};
  EXPECT_EQ(ChangesText(records, changes),
            "新设备\t192.168.1.2\t02-00-00-00-00-02\tphone\n"
            "换地址\t192.168.1.3\t00-1B-21-00-00-03\t无\t原地址 192.168.1.30 (最后在线 "
            "2026-12-11T14:40:00Z)\n"
            "已离线\t192.168.1.9\t00-1B-21-0A-0B-0C\tprinter floor 2\t最后在线 "
            "2026-12-16T07:40:00Z\n"
            "新设备 1 · 换地址 1 · 已离线 1\n");
  // The line of counts is written even when nothing changed.
  EXPECT_EQ(ChangesText({}, {}), "新设备 0 · 换地址 0 · 已离线 0\n");
}

// A flooded link's changes: the first devices listed, the rest counted.
TEST(InventoryTextsTest, ChangesAreBoundedAndSayWhatTheyLeftOut) {
  std::vector<scan::ResultRecord> records;
  inventory::ScanChanges changes;
  inventory::DeviceHistory fresh;
  fresh.isNew = true;
  for (int i = 0; i < kMaxChangedDevicesListed + 3; ++i) {
    // The last two Mac bytes hold i, which lets the expected text tell which record was the last
    // one listed.
    records.push_back(
        Seen("10.0.0.1", {0x02, 0, 0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}));
    changes.hosts.push_back(fresh);
  }
  changes.gone = {Printer()};
  changes.goneLeftOut = 1499;
  const std::string text = ChangesText(records, changes);
  std::vector<std::string> lines;
  // Collects only lines ended by a line break; text after the last one would be lost here.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  // 1000 changed devices, one gone device, two lines about what was left out and the line of
  // counts make 1004.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kMaxChangedDevicesListed + 4));
  // Index 999 is 0x03E7, hence the ending 03-E7: the first 1000 records are listed and the
  // remaining 3 only counted.
  EXPECT_EQ(lines[kMaxChangedDevicesListed - 1], "新设备\t10.0.0.1\t02-00-00-00-03-E7\t无");
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(lines[kMaxChangedDevicesListed].rfind("已离线\t192.168.1.9", 0), 0u);
  EXPECT_EQ(lines[kMaxChangedDevicesListed + 1], "另有 3 台新设备或换地址的设备未列出");
  EXPECT_EQ(lines[kMaxChangedDevicesListed + 2], "另有 1499 台已离线设备未列出");
  // The totals include what was not listed: 1000 + 3 new devices, and 1 + 1499 gone ones.
  EXPECT_EQ(lines.back(), "新设备 1003 · 换地址 0 · 已离线 1500");
}

TEST(InventoryTextsTest, DevicesInEveryFormat) {
  const std::vector<inventory::Device> devices = {Printer()};
  // The text puts the label before the name and the note last, so the two empty cells are this
  // device's missing label and note. The CSV keeps both at the end.
  EXPECT_EQ(DevicesText(devices),
            "00-1B-21-0A-0B-0C\t192.168.1.9\t\tprinter floor 2\tIntel Corporate\t"
            "2026-12-11T14:40:00Z\t2026-12-16T07:40:00Z\t\n共 1 台设备\n");
  // The line break forces the quotes around the name; the tab alone would not.
  EXPECT_EQ(DevicesCsv(devices),
            "mac,address,name,name_source,vendor,first_seen,last_seen,label,note\r\n"
            "00-1B-21-0A-0B-0C,192.168.1.9,\"printer\tfloor\n2\",mdns,Intel Corporate,"
            "2026-12-11T14:40:00Z,2026-12-16T07:40:00Z,,\r\n");
  EXPECT_EQ(DevicesJson(devices),
            R"({"devices":[{"mac":"00-1B-21-0A-0B-0C","address":"192.168.1.9",)"
            R"("name":"printer\u0009floor\u000a2","name_source":"mdns","vendor":"Intel Corporate",)"
            R"("first_seen":"2026-12-11T14:40:00Z","last_seen":"2026-12-16T07:40:00Z",)"
            R"("label":"","note":""}]})"
            "\n");
  EXPECT_EQ(DevicesJson({}), "{\"devices\":[]}\n");
}

// The user's name and note in every output: the text's cells keep one line
// (a note's line ends become spaces); CSV and JSON keep them whole. A device
// named by an import before any scan saw it has no address and no times.
TEST(InventoryTextsTest, LabelAndNoteInEveryFormat) {
  inventory::Device named = Printer();
  named.label = "财务打印机";
  // Comma, quotes, line break and tab in one note, so each format has to apply its own rule for
  // all of them.
  named.note = "二楼,\"东侧\"\n\t墨盒 X2";
  inventory::Device unseen;
  unseen.mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  unseen.label = "备用笔记本";
  // The line break and the tab become one space each, which gives the two spaces before 墨盒. For
  // the unseen device a missing address, name or time reads 无, while a missing vendor or note
  // stays empty.
  EXPECT_EQ(DevicesText({named, unseen}),
            "00-1B-21-0A-0B-0C\t192.168.1.9\t财务打印机\tprinter floor 2\tIntel Corporate\t"
            "2026-12-11T14:40:00Z\t2026-12-16T07:40:00Z\t二楼,\"东侧\"  墨盒 X2\n"
            "02-00-00-00-00-01\t无\t备用笔记本\t无\t\t无\t无\t\n"
            "共 2 台设备\n");
  // Here missing values are empty fields, not 无, and quotes inside the note are doubled.
  EXPECT_EQ(
      DevicesCsv({named, unseen}),
      "mac,address,name,name_source,vendor,first_seen,last_seen,label,note\r\n"
      "00-1B-21-0A-0B-0C,192.168.1.9,\"printer\tfloor\n2\",mdns,Intel Corporate,"
      "2026-12-11T14:40:00Z,2026-12-16T07:40:00Z,财务打印机,\"二楼,\"\"东侧\"\"\n\t墨盒 X2\"\r\n"
      "02-00-00-00-00-01,,,,,,,备用笔记本,\r\n");
  // A missing name source or time is null, but a missing address, name or vendor is an empty
  // string; readers of the JSON must expect both.
  EXPECT_EQ(DevicesJson({unseen}),
            R"({"devices":[{"mac":"02-00-00-00-00-01","address":"","name":"","name_source":null,)"
            R"("vendor":"","first_seen":null,"last_seen":null,"label":"备用笔记本","note":""}]})"
            "\n");
  const std::string json = DevicesJson({named});
  EXPECT_NE(json.find(R"("label":"财务打印机","note":"二楼,\"东侧\"\u000a\u0009墨盒 X2")"),
            std::string::npos)
      << json;
}

// --devices --output: the CSV's keys above, each field's text unquoted in a
// cell of its own (the export itself makes hostile bytes safe for its file).
TEST(InventoryTextsTest, DevicesGridHoldsTheFieldsOfTheCsv) {
  inventory::Device unnamed = Printer();
  unnamed.name.clear();
  unnamed.nameSource = scan::NameSource::None;
  // The leading "=" and the quotes must come through unchanged, since the grid neither quotes nor
  // escapes.
  unnamed.vendor = "=cmd|' /C calc'!A0";
  const std::vector<std::vector<std::string>> header = {{"mac", "address", "name", "name_source",
                                                         "vendor", "first_seen", "last_seen",
                                                         "label", "note"}};
  // With no devices the grid still has its header row.
  EXPECT_EQ(DevicesGrid({}), header);
  std::vector<std::vector<std::string>> want = header;
  want.push_back({"00-1B-21-0A-0B-0C", "192.168.1.9", "printer\tfloor\n2", "mdns",
                  "Intel Corporate", "2026-12-11T14:40:00Z", "2026-12-16T07:40:00Z", "", ""});
  want.push_back({"00-1B-21-0A-0B-0C", "192.168.1.9", "", "", "=cmd|' /C calc'!A0",
                  "2026-12-11T14:40:00Z", "2026-12-16T07:40:00Z", "", ""});
  EXPECT_EQ(DevicesGrid({Printer(), unnamed}), want);
}
