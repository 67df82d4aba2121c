// The tray's notice after a scan: which devices it names and how, how many it
// counts instead, and names from outside that try to be markup or to hide.
#include "DeviceNoticeTexts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace zarvent::texts {
namespace {

// The label is the last argument but the first name a notice takes: label, then network name, then
// vendor, and with none of them the address alone.
NoticeDevice Device(NoticeFact fact, std::string address, std::string networkName = {},
                    std::string vendor = {}, std::string label = {}) {
  NoticeDevice device;
  device.fact = fact;
  device.label = std::move(label);
  device.networkName = std::move(networkName);
  device.vendor = std::move(vendor);
  device.address = std::move(address);
  return device;
}

// count new devices, host-1 at 10.0.0.1 and so on.
std::vector<NoticeDevice> NewHosts(int count) {
  std::vector<NoticeDevice> devices;
  for (int i = 1; i <= count; ++i)
    devices.push_back(
        Device(NoticeFact::New, "10.0.0." + std::to_string(i), "host-" + std::to_string(i)));
  return devices;
}

struct WordsCase {
  const char* what;
  std::vector<NoticeDevice> devices;
  // Title first, then text. They are compared as one value, so both must match, and both are empty
  // when there is nothing to tell.
  NoticeWords words;
};

// Has no line break at the end, so the longer cases can append their own count line: 6 - 5 leaves
// 1 device, 40 - 5 leaves 35.
const std::string kFiveLines =
    "新设备 host-1（10.0.0.1）\n新设备 host-2（10.0.0.2）\n新设备 host-3（10.0.0.3）\n"
    "新设备 host-4（10.0.0.4）\n新设备 host-5（10.0.0.5）";

// 26 letters, 10 digits and 4 capitals make 40, the longest name shown whole. With "EFGH" added it
// is cut back to these 40 and gets an ellipsis. The limit counts characters, not bytes: 60 x with
// the first three bytes replaced by one three-byte character is 58 characters, cut to that one and
// 39 x, 42 bytes in all.
const std::string kFortyChars = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";

// The title counts devices by fact in a fixed order, new before conflict, while the lines below
// keep the order the devices came in. Only the first five get a line; the title still counts them
// all, as the case of forty shows.
std::vector<WordsCase> WordsCases() {
  // A name is either altered or refused whole. The characters <, > and & turn into full-width
  // forms, which look alike but form no tag or entity; quotes stay as they are. A line break, an
  // invisible or direction character, broken UTF-8 or mere blanks refuse the name, and the next
  // source is tried. In the line break case the network name and the vendor both fail, so only the
  // address is left.
  return {
      {"no devices", {}, {"", ""}},
      {"one, by the network's name",
       {Device(NoticeFact::New, "192.168.1.20", "nas.office.lan", "Synology")},
       {"新设备 1", "新设备 nas.office.lan（192.168.1.20）"}},
      {"the user's name first",
       {Device(NoticeFact::New, "192.168.1.21", "hp-4f2a.lan", "HP", "财务打印机")},
       {"新设备 1", "新设备 财务打印机（192.168.1.21）"}},
      {"the vendor without a name",
       {Device(NoticeFact::New, "192.168.1.22", "", "Canon Inc.")},
       {"新设备 1", "新设备 Canon Inc.（192.168.1.22）"}},
      {"nothing known: the address alone",
       {Device(NoticeFact::New, "192.168.1.23")},
       {"新设备 1", "新设备 192.168.1.23"}},
      {"five: all named", NewHosts(5), {"新设备 5", kFiveLines}},
      {"six: five named, the rest counted", NewHosts(6), {"新设备 6", kFiveLines + "\n等 1 台"}},
      {"forty", NewHosts(40), {"新设备 40", kFiveLines + "\n等 35 台"}},
      {"a conflict",
       {Device(NoticeFact::Conflict, "192.168.1.14", "pc-14")},
       {"IP冲突 1", "IP冲突 pc-14（192.168.1.14）"}},
      {"conflicts and new devices: the summary's order in the title, the given order below",
       {Device(NoticeFact::Conflict, "192.168.1.14", "", "Dell"),
        Device(NoticeFact::New, "192.168.1.30"), Device(NoticeFact::New, "192.168.1.31", "tv.lan")},
       {"新设备 2 · IP冲突 1",
        "IP冲突 Dell（192.168.1.14）\n新设备 192.168.1.30\n新设备 tv.lan（192.168.1.31）"}},
      {"gone devices",
       {Device(NoticeFact::Gone, "192.168.1.40", "old.lan")},
       {"已离线 1", "已离线 old.lan（192.168.1.40）"}},
      {"tags and entities in a name",
       {Device(NoticeFact::New, "192.168.1.50", "<b>x</b>&amp;<a href=\"http://e\">y</a>")},
       {"新设备 1", "新设备 ＜b＞x＜/b＞＆amp;＜a href=\"http://e\"＞y＜/a＞（192.168.1.50）"}},
      {"markup in the user's name and the vendor too",
       {Device(NoticeFact::New, "192.168.1.51", "", "", "<i>mine</i>"),
        Device(NoticeFact::New, "192.168.1.52", "", "A&B <img src=x>")},
       {"新设备 2",
        "新设备 ＜i＞mine＜/i＞（192.168.1.51）\n新设备 A＆B ＜img src=x＞（192.168.1.52）"}},
      {"an invisible character refuses the name: the next one is taken",
       {Device(NoticeFact::New, "192.168.1.60", "print\u200Ber", "Brother")},
       {"新设备 1", "新设备 Brother（192.168.1.60）"}},
      {"a direction override in the user's name refuses it",
       {Device(NoticeFact::New, "192.168.1.61", "nas.lan", "", "\u202E99.0.77.01")},
       {"新设备 1", "新设备 nas.lan（192.168.1.61）"}},
      {"a line break would make a line of its own",
       {Device(NoticeFact::New, "192.168.1.62", "a\nIP冲突 b", "\xEF\xBB\xBFVendor")},
       {"新设备 1", "新设备 192.168.1.62"}},
      {"broken UTF-8 and a blank name are refused",
       {Device(NoticeFact::New, "192.168.1.63", "\xC3\x28", "   ", "\xE3\x85\xA4")},
       {"新设备 1", "新设备 192.168.1.63"}},
      {"a long name is cut short",
       {Device(NoticeFact::New, "192.168.1.64", kFortyChars + "EFGH"),
        Device(NoticeFact::New, "192.168.1.65", kFortyChars),
        Device(NoticeFact::New, "192.168.1.66", std::string(60, 'x').replace(0, 3, "名"))},
       {"新设备 3", "新设备 " + kFortyChars + "…（192.168.1.64）\n新设备 " + kFortyChars +
                        "（192.168.1.65）\n新设备 名" + std::string(39, 'x') +
                        "…（192.168.1.66）"}},
  };
}

class DeviceNoticeWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(DeviceNoticeWordsTest, TitleAndText) {
  const WordsCase& c = GetParam();
  EXPECT_EQ(DeviceNoticeWords(c.devices), c.words) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Notices, DeviceNoticeWordsTest, testing::ValuesIn(WordsCases()),
                         [](const testing::TestParamInfo<WordsCase>& info) {
                           // The description doubles as the test's name, so two descriptions must
                           // still differ once each byte that is not a letter or digit has become
                           // an underscore. The cast is needed because isalnum is undefined for
                           // negative char values.
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The MACs differ only in their last byte, so the numbers passed in tell the devices apart. An
// empty list makes a host that answered but has no MAC to know it by.
scan::ResultRecord Record(std::string address, std::vector<std::uint8_t> lastBytes,
                          bool oneDevice = false) {
  scan::ResultRecord record;
  record.address = std::move(address);
  record.presence = scan::Presence::Answered;
  // Reads record.address because the parameter has already been moved from. Deriving the name from
  // the address lets a check trace a notice back to its record.
  record.name = "n-" + record.address;
  for (std::uint8_t last : lastBytes)
    record.macs.push_back({probe::MacAddress{0x00, 0x1a, 0x2b, 0x3c, 0x4d, last}, "V"});
  record.oneDevice = oneDevice;
  return record;
}

// The optional is always filled; a host that could not be matched to a device is written as
// std::nullopt instead.
std::optional<inventory::DeviceHistory> Judged(bool isNew) {
  inventory::DeviceHistory history;
  history.isNew = isNew;
  return history;
}

// Conflicts first, each once (a conflict with a new second device too), then
// the new devices; known and unjudged ones are left out.
TEST(NoticedDevicesTest, ConflictsThenNewDevicesOfTheScan) {
  const std::vector<scan::ResultRecord> records = {
      Record("10.0.0.1", {1}),           // new
      Record("10.0.0.2", {2}),           // known
      Record("10.0.0.3", {3, 4}),        // conflict, a new MAC in it
      Record("10.0.0.4", {}),            // no device
      Record("10.0.0.5", {5, 6}, true),  // one new device with two interfaces
      Record("10.0.0.6", {7, 8}),        // conflict of known devices
      Record("10.0.0.7", {9}),           // not judged: the answer covered fewer records
  };
  inventory::ScanChanges changes;
  changes.hosts = {Judged(true), Judged(false), Judged(true),
                   std::nullopt, Judged(true),  Judged(false)};
  const DeviceLabels labels = {{records[2].macs[1].mac, "财务打印机"},
                               {records[4].macs[0].mac, "NAS"},
                               {records[1].macs[0].mac, "known, not told"}};
  const std::vector<NoticeDevice> devices = NoticedDevices(records, changes, labels);
  // Fact and address are enough to check which devices were chosen and in what order; the other
  // fields are checked one by one below.
  std::vector<std::pair<NoticeFact, std::string>> got;
  for (const NoticeDevice& d : devices) got.emplace_back(d.fact, d.address);
  const std::vector<std::pair<NoticeFact, std::string>> expected = {
      {NoticeFact::Conflict, "10.0.0.3"},
      {NoticeFact::Conflict, "10.0.0.6"},
      {NoticeFact::New, "10.0.0.1"},
      {NoticeFact::New, "10.0.0.5"},
  };
  EXPECT_EQ(got, expected);
  // The EXPECT above does not stop the test on a mismatch, so this guards the indexing that
  // follows.
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[0].networkName, "n-10.0.0.3");
  EXPECT_EQ(devices[0].vendor, "V");
  // Both MACs come along in the record's order, as the notice stands for the address and not for
  // one of its interfaces.
  EXPECT_EQ(devices[0].macs,
            (std::vector<probe::MacAddress>{records[2].macs[0].mac, records[2].macs[1].mac}));
  EXPECT_EQ(devices[3].macs.size(), 2u);
  // The user's names, whichever of the address's MACs they name.
  EXPECT_EQ(devices[0].label, "财务打印机");
  EXPECT_EQ(devices[1].label, "");
  EXPECT_EQ(devices[2].label, "");
  EXPECT_EQ(devices[3].label, "NAS");
  // Runs the chosen devices through the wording too: labels win for .3 and .5, while .6 and .1
  // have none and fall back to the network name ahead of the vendor "V".
  EXPECT_EQ(DeviceNoticeWords(devices).text,
            "IP冲突 财务打印机（10.0.0.3）\nIP冲突 n-10.0.0.6（10.0.0.6）\n"
            "新设备 n-10.0.0.1（10.0.0.1）\n新设备 NAS（10.0.0.5）");
}

// Labels may be left out of the call. An empty scan and a scan of one known device with a single
// MAC both give an empty list, for which DeviceNoticeWords returns an empty title and text.
TEST(NoticedDevicesTest, NothingToTell) {
  EXPECT_TRUE(NoticedDevices({}, {}).empty());
  inventory::ScanChanges changes;
  changes.hosts = {Judged(false)};
  EXPECT_TRUE(NoticedDevices({Record("10.0.0.1", {1})}, changes).empty());
}

}  // namespace
}  // namespace zarvent::texts
