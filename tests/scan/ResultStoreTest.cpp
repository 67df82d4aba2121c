#include "ResultStore.h"

#include <gtest/gtest.h>

#include "ScanTexts.h"
#include "TestRecords.h"

using namespace zarvent::scan;
using zarvent::testing::AddHost;
using zarvent::testing::HostRecord;

namespace {

std::vector<std::string> AddressesOf(const std::vector<const ResultRecord*>& records) {
  std::vector<std::string> out;
  for (const ResultRecord* r : records) out.push_back(r->address);
  return out;
}

}  // namespace

TEST(ResultStoreTest, RowsRecordsAndEntriesDescribeTheSameAddresses) {
  ResultStore store;
  store.BeginScan();
  AddHost(store, "192.168.1.1", true, "PC-A", "00-11-22-AA-BB-CC", "Acme", 0.5);
  AddHost(store, "192.168.1.2", false, "ignored", "00-11-22-AA-BB-CD", "ignored", 0.5);
  AddHost(store, "192.168.1.9", true);  // nothing found: shown as "无"

  EXPECT_EQ(store.SuccessCount(), 2);
  EXPECT_EQ(store.FailCount(), 1);
  EXPECT_EQ(store.ScannedCount(), 3);
  ASSERT_TRUE(store.Records());
  ASSERT_EQ(store.Records()->size(), 3u);
  const ResultRecord& silent = (*store.Records())[1];
  EXPECT_EQ(silent.index, 2);
  EXPECT_FALSE(silent.Answered());
  // A silent address keeps no facts, whatever the caller passed.
  EXPECT_TRUE(silent.name.empty());
  EXPECT_FALSE(silent.Mac());
  EXPECT_TRUE(silent.Vendor().empty());
  EXPECT_FALSE(silent.rttMs);
  // Its address it keeps, as text and as number: the inventory judges it gone.
  EXPECT_EQ(silent.address, "192.168.1.2");
  EXPECT_EQ(silent.ip, (zarvent::probe::Ipv4Address{0xC0A80102u}));
  EXPECT_EQ((*store.Records())[2].index, 3);
  EXPECT_EQ(AddressesOf(store.Shown()),
            (std::vector<std::string>{"192.168.1.1", "192.168.1.2", "192.168.1.9"}));
  EXPECT_EQ(AddressesOf(store.Entries(true)),
            (std::vector<std::string>{"192.168.1.1", "192.168.1.9"}));
  EXPECT_EQ(AddressesOf(store.Entries(false)), (std::vector<std::string>{"192.168.1.2"}));
}

TEST(ResultStoreTest, ResetKeepsRecordsAndCountsButEmptiesRowsAndEntries) {
  ResultStore store;
  EXPECT_FALSE(store.Records());  // none before the first scan
  store.BeginScan();
  AddHost(store, "10.0.0.1", true, "a");
  store.Reset();
  EXPECT_TRUE(store.Shown().empty());
  EXPECT_TRUE(store.Entries(true).empty());
  EXPECT_EQ(store.ScannedCount(), 0);
  EXPECT_EQ(store.SuccessCount(), 1);
  ASSERT_TRUE(store.Records());
  EXPECT_EQ(store.Records()->size(), 1u);
  store.BeginScan();  // a new scan replaces the records
  EXPECT_TRUE(store.Records()->empty());
  EXPECT_EQ(store.SuccessCount(), 0);
  AddHost(store, "10.0.0.2", true, "c");
  EXPECT_EQ(AddressesOf(store.Entries(true)), std::vector<std::string>{"10.0.0.2"});
}

// The texts every edge shows: "无" for a missing name or MAC, the state
// words, the MAC's dashes, the row number of the list.
TEST(ScanTextsTest, CellsOfARecord) {
  struct Case {
    ResultRecord record;
    int number;
    RecordCells cells;
  };
  ResultRecord numbered = HostRecord("10.0.0.7", true, "pc", "0A-1B-2C-3D-4E-5F");
  numbered.index = 7;
  const Case cases[] = {
      {numbered, 7, {"7", "10.0.0.7", "连接成功", "pc", "0A-1B-2C-3D-4E-5F"}},
      {numbered, 2, {"2", "10.0.0.7", "连接成功", "pc", "0A-1B-2C-3D-4E-5F"}},
      {HostRecord("10.0.0.8", true), 1, {"1", "10.0.0.8", "连接成功", "无", "无"}},
      {HostRecord(" 010.0.0.9", false), 3, {"3", " 010.0.0.9", "网络断开", "无", "无"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CellsOf(c.record, c.number), c.cells) << c.record.address;
}

TEST(ScanTextsTest, RowsNumberedByTheScanOrDownTheList) {
  ResultStore store;
  store.BeginScan();
  AddHost(store, "10.0.0.1", false);
  AddHost(store, "10.0.0.2", true, "b", "00-00-00-00-00-02");
  AddHost(store, "10.0.0.3", true);
  const auto header =
      std::vector<std::string>(RecordCellsHeader().begin(), RecordCellsHeader().end());
  EXPECT_EQ(ResultRows(store.Entries(true), RowNumbers::OfTheScan),
            (std::vector<std::vector<std::string>>{
                header,
                {"2", "10.0.0.2", "连接成功", "b", "00-00-00-00-00-02"},
                {"3", "10.0.0.3", "连接成功", "无", "无"}}));
  EXPECT_EQ(ResultRows(store.Entries(true), RowNumbers::DownTheList)[1][0], "1");
  EXPECT_EQ(ResultRows({}, RowNumbers::OfTheScan), std::vector<std::vector<std::string>>{header});
}

namespace {

ResultRecord WithMacs(std::string address, std::vector<SeenMac> macs) {
  ResultRecord record = HostRecord(std::move(address), true);
  record.macs = std::move(macs);
  return record;
}

const SeenMac kFirstCard{{0x00, 0x1B, 0x21, 0, 0, 1}, "Intel Corporate"};
const SeenMac kSecondCard{{0x00, 0x1B, 0x21, 0, 0, 2}, "Intel Corporate"};
const SeenMac kOtherDevice{{0x02, 0, 0, 0, 0, 3}, ""};

}  // namespace

// Until the scan ends two MACs are a conflict; at its end a later address
// answered by the same two makes the earlier one a multi-homed device's, and
// an address that two other devices answer for stays a conflict. The
// tooltips follow.
TEST(ResultStoreTest, EndScanJudgesSeveralMacsOverTheWholeScan) {
  ResultStore store;
  store.BeginScan();
  store.Add(WithMacs("10.0.0.1", {kFirstCard, kSecondCard}));
  store.Add(WithMacs("10.0.0.2", {kFirstCard, kOtherDevice}));
  EXPECT_TRUE((*store.Records())[0].Conflict());  // nothing else seen yet
  store.Add(WithMacs("10.0.0.3", {kSecondCard, kFirstCard}));
  store.EndScan();

  const ResultRecord& first = (*store.Records())[0];
  const ResultRecord& conflict = (*store.Records())[1];
  const ResultRecord& again = (*store.Records())[2];
  for (const ResultRecord* r : {&first, &again}) {
    EXPECT_FALSE(r->Conflict()) << r->address;
    EXPECT_TRUE(r->MultiHomed()) << r->address;
  }
  EXPECT_TRUE(conflict.Conflict());
  EXPECT_FALSE(conflict.MultiHomed());

  const std::string oneDevice =
      "该地址由同一设备的多个网卡应答：\n00-1B-21-00-00-01  Intel Corporate\n"
      "00-1B-21-00-00-02  Intel Corporate";
  EXPECT_EQ(CellToolTip(first, kMacCell), oneDevice);
  EXPECT_EQ(CellToolTip(first, 1), oneDevice);
  EXPECT_EQ(CellToolTip(conflict, kMacCell),
            "IP地址冲突\n00-1B-21-00-00-01  Intel Corporate\n"
            "02-00-00-00-00-03  本地管理地址（随机或私有MAC）");
  EXPECT_EQ(CellsOf(first)[kMacCell], "00-1B-21-00-00-01");  // the cell stays the first MAC
}

// ARP replies that came after a record was complete join it at the end of
// the scan, before the judgement: here they make a conflict of the first
// address and a two-interface host of the next two. A silent address takes
// no MAC; a MAC the record holds is not added twice.
TEST(ResultStoreTest, EndScanAddsLateArpRepliesBeforeJudging) {
  ResultStore store;
  store.BeginScan();
  store.Add(WithMacs("10.0.0.1", {kFirstCard}));
  store.Add(WithMacs("10.0.0.2", {kFirstCard}));
  store.Add(WithMacs("10.0.0.3", {kSecondCard, kFirstCard}));
  store.Add(HostRecord("10.0.0.4", false));
  store.EndScan({{kFirstCard, kOtherDevice}, {kSecondCard}, {}, {kOtherDevice}});

  const std::vector<ResultRecord>& records = *store.Records();
  EXPECT_EQ(records[0].macs, (std::vector<SeenMac>{kFirstCard, kOtherDevice}));
  EXPECT_TRUE(records[0].Conflict());
  EXPECT_EQ(records[1].macs, (std::vector<SeenMac>{kFirstCard, kSecondCard}));
  EXPECT_TRUE(records[1].MultiHomed());
  EXPECT_TRUE(records[2].MultiHomed());
  EXPECT_TRUE(records[3].macs.empty());
}

// The kind's line names the kind in Chinese and the facts that decided it;
// it follows the row's other lines, and an unknown kind adds none.
TEST(ScanTextsTest, DeviceKindLineShowsTheKindAndItsEvidence) {
  struct Case {
    KindVerdict verdict;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{DeviceKind::Printer, KindBasis::Services, {"_ipp._tcp", "_printer._tcp"}},
       "设备类型：打印机（_ipp._tcp, _printer._tcp）"},
      {{DeviceKind::Media, KindBasis::Services, {"_googlecast._tcp"}},
       "设备类型：电视/媒体（_googlecast._tcp）"},
      {{DeviceKind::Computer, KindBasis::Netbios, {"workstation", "file-server"}},
       "设备类型：电脑（NetBIOS：工作站、文件服务器）"},
      {{DeviceKind::Server, KindBasis::Netbios, {"domain-controller"}},
       "设备类型：服务器/存储（NetBIOS：域控制器）"},
      {{DeviceKind::Network, KindBasis::Vendor, {"Cisco Systems, Inc"}},
       "设备类型：网络设备（厂商：Cisco Systems, Inc）"},
      {{DeviceKind::Computer, KindBasis::Ttl, {"128"}}, "设备类型：电脑（TTL 128）"},
      {{DeviceKind::Phone, KindBasis::Services, {"_apple-mobdev2._tcp"}},
       "设备类型：手机/平板（_apple-mobdev2._tcp）"},
      {{DeviceKind::SmartHome, KindBasis::Services, {"_hap._tcp"}},
       "设备类型：智能家居（_hap._tcp）"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceKindLine(c.verdict), c.line) << c.line;

  ResultRecord silent = HostRecord("10.0.0.1", false, "", "00-1B-21-00-00-01", "Intel Corporate");
  silent.presence = Presence::ArpOnly;
  silent.kind = {DeviceKind::Computer, KindBasis::Ttl, {"128"}};
  EXPECT_EQ(CellToolTip(silent, 0), std::string(kArpOnlyText) + "\n设备类型：电脑（TTL 128）");
  // The name and MAC cells keep their own tooltips.
  EXPECT_EQ(CellToolTip(silent, kMacCell), "Intel Corporate");
  ResultRecord plain = HostRecord("10.0.0.2", true);
  EXPECT_EQ(RowToolTip(plain), "");
}
