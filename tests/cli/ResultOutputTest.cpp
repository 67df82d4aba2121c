// What zarvent-scan prints for a small scan, in every format, with and
// without --alive: "无" only in the text rows, empty fields for scripts, the
// vendor column, and the count lines: of the whole scan, or of the rows
// printed when --alive or --present leaves some out.
#include "ResultOutput.h"

#include <gtest/gtest.h>

#include "TestRecords.h"

using namespace zarvent;
using namespace zarvent::cli;

namespace {

// Each test builds a result store by hand, passes it with an OutputChoice to FormatResults and
// compares the returned string with literal text, so a changed separator, column or line end shows
// up as a failure. The expected rows are constants or locals that the tables join in different
// selections, so one row's text serves several option sets. Two fixtures feed the tests: a
// three-host scan, and a six-host scan with ARP-only and multi-MAC hosts. Inventory facts come in
// separately, through a pointer in the choice. The larger JSON documents are checked by fragments,
// the rest as whole strings.
scan::ResultStore SmallScan() {
  scan::ResultStore store;
  store.BeginScan();
  zarvent::testing::AddHost(store, "192.0.2.1", true, "nas", "00-1A-2B-3C-4D-5E", "Synology",
                            1.2344);
  zarvent::testing::AddHost(store, "192.0.2.2", false);
  zarvent::testing::AddHost(store, "192.0.2.3", true, "", "", "", 0.5);
  return store;
}

// The name appears in the failure message, which tells the table rows apart. Expected holds the
// complete output, line ends included.
struct Case {
  const char* name;
  OutputChoice choice;
  std::string expected;
};

// The text rows carry no line end, so a case can append the vendor and kind columns before closing
// the line.
const std::string kText1 = "1\t192.0.2.1\t连接成功\tnas\t00-1A-2B-3C-4D-5E";
const std::string kText2 = "2\t192.0.2.2\t网络断开\t无\t无";
const std::string kText3 = "3\t192.0.2.3\t连接成功\t无\t无";
// Three rows, of which one is silent and two answer: 1, 3 and 2 in the order printed.
const std::string kCounts = "  检测结果：1个IP不能Ping通\n 共3行,其中2个IP能Ping通\n";

const std::string kCsvHeader =
    "address,answered,state,name,mac,vendor,rtt_ms,present,name_source,mac_local,macs,"
    "conflict,kind,services,first_seen,last_seen,new,previous_address\r\n";
// The fixture's 1.2344 ms comes out as 1.234: CSV gives the round trip three decimals.
const std::string kCsv1 =
    "192.0.2.1,true,连接成功,nas,00-1A-2B-3C-4D-5E,Synology,1.234,true,resolver,false,"
    "00-1A-2B-3C-4D-5E,false,,,,,false,\r\n";
// All 18 columns stay in place for a silent host. After the state come four empty fields (name,
// mac, vendor, rtt_ms), then present as false; the flags are written out while unknown values stay
// empty.
const std::string kCsv2 = "192.0.2.2,false,网络断开,,,,,false,,false,,false,,,,,false,\r\n";
// An answering host without a name has an empty name_source too, though the named first host
// reports resolver. 0.5 ms is padded to 0.500 here, while JSON prints 0.5.
const std::string kCsv3 = "192.0.2.3,true,连接成功,,,,0.500,true,,false,,false,,,,,false,\r\n";

const std::string kJson1 =
    R"({"address":"192.0.2.1","answered":true,"state":"连接成功","name":"nas",)"
    R"("mac":"00-1A-2B-3C-4D-5E","vendor":"Synology","rtt_ms":1.234,"present":true,)"
    R"("name_source":"resolver","mac_local":false,"macs":["00-1A-2B-3C-4D-5E"],)"
    R"("conflict":false,"kind":null,"services":[],)"
    R"("first_seen":null,"last_seen":null,"new":false,"previous_address":null})";
// JSON separates kinds of absence: name, mac and vendor are empty strings, rtt_ms, name_source,
// kind and the times are null, and macs and services are empty arrays.
const std::string kJson2 =
    R"({"address":"192.0.2.2","answered":false,"state":"网络断开","name":"","mac":"",)"
    R"("vendor":"","rtt_ms":null,"present":false,"name_source":null,"mac_local":false,"macs":[],)"
    R"("conflict":false,"kind":null,"services":[],)"
    R"("first_seen":null,"last_seen":null,"new":false,"previous_address":null})";
const std::string kJson3 =
    R"({"address":"192.0.2.3","answered":true,"state":"连接成功","name":"","mac":"",)"
    R"("vendor":"","rtt_ms":0.5,"present":true,"name_source":null,"mac_local":false,"macs":[],)"
    R"("conflict":false,"kind":null,"services":[],)"
    R"("first_seen":null,"last_seen":null,"new":false,"previous_address":null})";
// This tail begins by closing the hosts array. Its counts cover the whole scan, so the same
// constant ends the --alive document, which lists two hosts but still says total 3; the text count
// lines say 2 there.
const std::string kJsonCounts = R"(],"answered":2,"total":3,"gone":[]})"
                                "\n";

}  // namespace

TEST(ResultOutputTest, EveryFormatWithAndWithoutAlive) {
  // The choice's values are, in order, format, --alive, --vendor and --present; the last is left
  // at its default here. Row numbers come from the full scan, so with --alive the second printed
  // row is still numbered 3. --vendor adds two columns, vendor and kind, hence the tab after
  // Synology even with no kind known.
  const Case cases[] = {
      {"text",
       {OutputFormat::Text, false, false},
       kText1 + "\n" + kText2 + "\n" + kText3 + "\n" + kCounts},
      // The count lines count what was printed.
      {"text --alive",
       {OutputFormat::Text, true, false},
       kText1 + "\n" + kText3 + "\n" + "  检测结果：0个IP不能Ping通\n 共2行,其中2个IP能Ping通\n"},
      {"text --vendor",
       {OutputFormat::Text, false, true},
       kText1 + "\tSynology\t\n" + kText2 + "\t\t\n" + kText3 + "\t\t\n" + kCounts},
      {"csv", {OutputFormat::Csv, false, false}, kCsvHeader + kCsv1 + kCsv2 + kCsv3},
      {"csv --alive", {OutputFormat::Csv, true, false}, kCsvHeader + kCsv1 + kCsv3},
      {"json",
       {OutputFormat::Json, false, false},
       R"({"hosts":[)" + kJson1 + "," + kJson2 + "," + kJson3 + kJsonCounts},
      {"json --alive",
       {OutputFormat::Json, true, false},
       R"({"hosts":[)" + kJson1 + "," + kJson3 + kJsonCounts},
  };
  const scan::ResultStore store = SmallScan();
  for (const Case& c : cases) EXPECT_EQ(FormatResults(store, c.choice), c.expected) << c.name;
}

// A store in which no scan was begun still yields a CSV header and a complete JSON document, so a
// reader can parse the output without a special case.
TEST(ResultOutputTest, NoScanNoRows) {
  const scan::ResultStore store;
  EXPECT_EQ(FormatResults(store, {OutputFormat::Csv, false, false}), kCsvHeader);
  EXPECT_EQ(FormatResults(store, {OutputFormat::Json, true, false}),
            "{\"hosts\":[],\"answered\":0,\"total\":0,\"gone\":[]}\n");
}

namespace {

// Hosts that ignore ping but hold their address: one named over NetBIOS
// behind a randomised MAC, in conflict with a second device; one named over
// mDNS. Their state and the counts stay those of ping. And a host with two
// interfaces on the link, each answering for both its addresses: no conflict.
scan::ResultStore PresenceScan() {
  scan::ResultStore store;
  store.BeginScan();
  zarvent::testing::AddHost(store, "192.0.2.1", true, "nas", "00-1A-2B-3C-4D-5E", "Synology", 1.0);
  // The MAC starts with 02, which has the locally administered bit set, so mac_local is expected
  // to be true; a first byte of 00 has it clear.
  scan::ResultRecord conflict =
      zarvent::testing::HostRecord("192.0.2.2", false, "WINBOX", "02-00-00-00-00-02");
  // ArpOnly makes the host count as present while answered stays false, so --present keeps the row
  // and --alive drops it.
  conflict.presence = scan::Presence::ArpOnly;
  conflict.nameSource = scan::NameSource::Netbios;
  // The order matters: the first entry matches the record's own MAC, and the output lists them in
  // this order. The vendor column stays empty although the second device has a vendor, because it
  // describes the first MAC.
  conflict.macs = {{{2, 0, 0, 0, 0, 2}, ""}, {{0x00, 0x1A, 0x2B, 0, 0, 2}, "Synology"}};
  store.Add(conflict);
  scan::ResultRecord mdns = zarvent::testing::HostRecord("192.0.2.3", false, "printer.local",
                                                         "00-1A-2B-00-00-03", "Synology");
  mdns.presence = scan::Presence::ArpOnly;
  mdns.nameSource = scan::NameSource::Mdns;
  mdns.macs = {{{0x00, 0x1A, 0x2B, 0, 0, 3}, "Synology"}};
  mdns.services = {"_ipp._tcp", "_printer._tcp"};
  // The kind prints as printer in CSV and JSON, but as a Chinese word in the text column.
  mdns.kind = {scan::DeviceKind::Printer, scan::KindBasis::Services, mdns.services};
  store.Add(mdns);
  // Neither answering nor present, this host is dropped by --present, yet it still counts towards
  // the JSON total.
  zarvent::testing::AddHost(store, "192.0.2.4", false);
  const scan::SeenMac firstCard{{0x00, 0x1B, 0x21, 0, 0, 5}, "Intel Corporate"};
  const scan::SeenMac secondCard{{0x00, 0x1B, 0x21, 0, 0, 6}, "Intel Corporate"};
  // Both addresses carry the same two MACs in opposite order. That shared pair is what differs
  // from the conflict record, whose second MAC appears at no other address. No single MAC is given
  // to HostRecord, so the expected mac column is the first entry of each list: the card ending in
  // 05, then the one ending in 06.
  for (const auto& [address, macs] : {std::pair{"192.0.2.5", std::vector{firstCard, secondCard}},
                                      std::pair{"192.0.2.6", std::vector{secondCard, firstCard}}}) {
    scan::ResultRecord twoCards = zarvent::testing::HostRecord(address, true, "linux");
    twoCards.rttMs = 2.0;
    twoCards.macs = macs;
    store.Add(twoCards);
  }
  store.EndScan();
  return store;
}

}  // namespace

TEST(ResultOutputTest, PresentHostsConflictsAndNameSources) {
  const std::string csvConflict =
      "192.0.2.2,false,网络断开,WINBOX,02-00-00-00-00-02,,,true,netbios,true,"
      "02-00-00-00-00-02 00-1A-2B-00-00-02,true,,,,,false,\r\n";
  const std::string csvMdns =
      "192.0.2.3,false,网络断开,printer.local,00-1A-2B-00-00-03,Synology,,true,mdns,false,"
      "00-1A-2B-00-00-03,false,printer,_ipp._tcp _printer._tcp,,,false,\r\n";
  const std::string csvNas =
      "192.0.2.1,true,连接成功,nas,00-1A-2B-3C-4D-5E,Synology,1.000,true,resolver,false,"
      "00-1A-2B-3C-4D-5E,false,,,,,false,\r\n";
  const std::string csvTwoCards =
      "192.0.2.5,true,连接成功,linux,00-1B-21-00-00-05,Intel Corporate,2.000,true,resolver,"
      "false,00-1B-21-00-00-05 00-1B-21-00-00-06,false,,,,,false,\r\n"
      "192.0.2.6,true,连接成功,linux,00-1B-21-00-00-06,Intel Corporate,2.000,true,resolver,"
      "false,00-1B-21-00-00-06 00-1B-21-00-00-05,false,,,,,false,\r\n";
  const std::string jsonConflict =
      R"({"address":"192.0.2.2","answered":false,"state":"网络断开","name":"WINBOX",)"
      R"("mac":"02-00-00-00-00-02","vendor":"","rtt_ms":null,"present":true,)"
      R"("name_source":"netbios","mac_local":true,)"
      R"("macs":["02-00-00-00-00-02","00-1A-2B-00-00-02"],"conflict":true,"kind":null,)"
      R"("services":[],)"
      R"("first_seen":null,"last_seen":null,"new":false,"previous_address":null})";
  // A fragment is enough here, since no other host in the fixture has a kind or services.
  const std::string jsonPrinter =
      R"("conflict":false,"kind":"printer","services":["_ipp._tcp","_printer._tcp"],)";
  // The MAC order ties this fragment to the first of the two addresses; the second lists them
  // reversed.
  const std::string jsonTwoCards =
      R"("mac_local":false,"macs":["00-1B-21-00-00-05","00-1B-21-00-00-06"],"conflict":false,)"
      R"("kind":null,"services":[],"first_seen":null,"last_seen":null,"new":false,"previous_address":null})";
  // Of the five rows printed (192.0.2.4 is left out): two silent to ping.
  const std::string counts = "  检测结果：2个IP不能Ping通\n 共5行,其中3个IP能Ping通\n";
  // The trailing tab lets the conflict column follow directly. With --vendor, two more tabs stand
  // for the empty vendor and kind before it.
  const std::string textConflict = "2\t192.0.2.2\t网络断开\tWINBOX\t02-00-00-00-00-02\t";
  const std::string conflictColumn = "IP地址冲突 02-00-00-00-00-02 00-1A-2B-00-00-02\n";
  // Row numbers run 1, 2, 3, 5, 6: the omitted fourth host leaves a gap instead of renumbering the
  // rest.
  const Case cases[] = {
      {"csv --present",
       {OutputFormat::Csv, false, false, true},
       kCsvHeader + csvNas + csvConflict + csvMdns + csvTwoCards},
      {"csv --alive", {OutputFormat::Csv, true, false, false}, kCsvHeader + csvNas + csvTwoCards},
      {"text: present hosts show name and MAC, state stays; a conflict gets one more column",
       {OutputFormat::Text, false, false, true},
       "1\t192.0.2.1\t连接成功\tnas\t00-1A-2B-3C-4D-5E\n" + textConflict + conflictColumn +
           "3\t192.0.2.3\t网络断开\tprinter.local\t00-1A-2B-00-00-03\n"
           "5\t192.0.2.5\t连接成功\tlinux\t00-1B-21-00-00-05\n"
           "6\t192.0.2.6\t连接成功\tlinux\t00-1B-21-00-00-06\n" +
           counts},
      {"text --vendor: vendor and kind, the conflict's column after them",
       {OutputFormat::Text, false, true, true},
       "1\t192.0.2.1\t连接成功\tnas\t00-1A-2B-3C-4D-5E\tSynology\t\n" + textConflict + "\t\t" +
           conflictColumn +
           "3\t192.0.2.3\t网络断开\tprinter.local\t00-1A-2B-00-00-03\tSynology\t打印机\n"
           "5\t192.0.2.5\t连接成功\tlinux\t00-1B-21-00-00-05\tIntel Corporate\t\n"
           "6\t192.0.2.6\t连接成功\tlinux\t00-1B-21-00-00-06\tIntel Corporate\t\n" +
           counts},
  };
  const scan::ResultStore store = PresenceScan();
  for (const Case& c : cases) EXPECT_EQ(FormatResults(store, c.choice), c.expected) << c.name;
  const std::string json = FormatResults(store, {OutputFormat::Json, false, false, true});
  EXPECT_NE(json.find(jsonConflict), std::string::npos) << json;
  EXPECT_NE(json.find(jsonTwoCards), std::string::npos) << json;
  EXPECT_NE(json.find(jsonPrinter), std::string::npos) << json;
  // With --present, JSON still reports 3 of 6 for the whole scan, whereas the text counts cover
  // the five printed rows.
  EXPECT_NE(json.find(R"("answered":3,"total":6,"gone":[]})"), std::string::npos) << json;
}

// The inventory's facts go to the rows of their own records, also when
// --alive leaves rows out; the gone devices close the JSON document.
TEST(ResultOutputTest, InventoryFieldsByRecordAndGoneDevices) {
  inventory::ScanChanges changes;
  inventory::DeviceHistory moved;
  moved.firstSeen = 1765000000;  // 2025-12-06T05:46:40Z
  moved.lastSeen = 1797406800;   // 2026-12-16T07:40:00Z
  moved.previousAddress = "192.0.2.77";
  // The expected CSV row has no column for this time; just the previous address is printed.
  moved.previousSeen = 1797000000;
  inventory::DeviceHistory fresh;
  fresh.firstSeen = fresh.lastSeen = 1797406800;
  fresh.isNew = true;
  // Entries pair with the store's records by position, before any filtering. --alive drops the
  // second record, so a lookup by printed row would give the third host the empty entry instead of
  // fresh.
  changes.hosts = {moved, std::nullopt, fresh};
  inventory::Device gone;
  gone.mac = {0x00, 0x1A, 0x2B, 0x00, 0x00, 0x09};
  // The address equals that of the silent second host, whose own entry is empty; the device is
  // still reported under gone.
  gone.address = "192.0.2.2";
  gone.name = "printer";
  gone.vendor = "HP";
  gone.lastSeen = 1797000000;  // 2026-12-11T14:40:00Z
  changes.gone = {gone};

  const scan::ResultStore store = SmallScan();
  OutputChoice choice{OutputFormat::Csv, true, false};
  // The choice keeps a pointer, so changes has to outlive both FormatResults calls.
  choice.changes = &changes;
  // CSV has no place for gone devices, so the document ends after the two host rows.
  EXPECT_EQ(FormatResults(store, choice),
            kCsvHeader +
                "192.0.2.1,true,连接成功,nas,00-1A-2B-3C-4D-5E,Synology,1.234,true,resolver,false,"
                "00-1A-2B-3C-4D-5E,false,,,2025-12-06T05:46:40Z,2026-12-16T07:40:00Z,false,"
                "192.0.2.77\r\n"
                "192.0.2.3,true,连接成功,,,,0.500,true,,false,,false,,,2026-12-16T07:40:00Z,"
                "2026-12-16T07:40:00Z,true,\r\n");
  // The rest of the choice carries over, so --alive and the inventory also apply to the JSON run.
  choice.format = OutputFormat::Json;
  const std::string json = FormatResults(store, choice);
  EXPECT_NE(json.find(R"("first_seen":"2025-12-06T05:46:40Z","last_seen":"2026-12-16T07:40:00Z",)"
                      R"("new":false,"previous_address":"192.0.2.77"})"),
            std::string::npos)
      << json;
  // Without an earlier address, a new device gets null here and an empty last field in CSV.
  EXPECT_NE(json.find(R"("new":true,"previous_address":null})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("gone":[{"mac":"00-1A-2B-00-00-09","address":"192.0.2.2",)"
                      R"("name":"printer","vendor":"HP","last_seen":"2026-12-11T14:40:00Z"}]})"),
            std::string::npos)
      << json;
}
