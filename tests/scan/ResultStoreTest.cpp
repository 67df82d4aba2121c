#include "ResultStore.h"

#include <gtest/gtest.h>

#include "ScanTexts.h"

using namespace zarvent::scan;

namespace {

std::vector<std::string> AddressesOf(const std::vector<const ResultRecord*>& records) {
  std::vector<std::string> out;
  for (const ResultRecord* r : records) out.push_back(r->address);
  return out;
}

}  // namespace

TEST(ResultStoreTest, GridRecordsAndEntriesDescribeTheSameAddresses) {
  ResultStore store;
  store.BeginScan();
  store.Add("192.168.1.1", true, "PC-A", "00-11-22-AA-BB-CC");
  store.Add("192.168.1.2", false, "ignored", "ignored");
  store.Add("192.168.1.9", true, "", "");  // nothing found: shown as "无"

  EXPECT_EQ(store.SuccessCount(), 2);
  EXPECT_EQ(store.FailCount(), 1);
  EXPECT_EQ(store.ScannedCount(), 3);
  ASSERT_EQ(store.Grid().size(), 4u);
  EXPECT_EQ(store.Grid()[0], (GridRow{"序号", "IP地址", "状态", "计算机名称", "Mac地址"}));
  EXPECT_EQ(store.Grid()[2], (GridRow{"2", "192.168.1.2", "网络断开", "无", "无"}));
  EXPECT_EQ(store.Grid()[3], (GridRow{"3", "192.168.1.9", "连接成功", "无", "无"}));
  ASSERT_TRUE(store.Records());
  ASSERT_EQ(store.Records()->size(), 3u);
  const ResultRecord& third = (*store.Records())[2];
  EXPECT_EQ(third.index, "3");
  EXPECT_EQ(third.state, "连接成功");
  EXPECT_EQ(third.icon, HostIcon::Answered);
  EXPECT_EQ((*store.Records())[1].icon, HostIcon::Unreachable);
  EXPECT_EQ(AddressesOf(store.Entries(true)),
            (std::vector<std::string>{"192.168.1.1", "192.168.1.9"}));
  EXPECT_EQ(AddressesOf(store.Entries(false)), (std::vector<std::string>{"192.168.1.2"}));
}

TEST(ResultStoreTest, ResetKeepsRecordsAndCountsButEmptiesGridAndEntries) {
  ResultStore store;
  EXPECT_FALSE(store.Records());  // none before the first scan
  store.BeginScan();
  store.Add("10.0.0.1", true, "a", "b");
  store.Reset();
  EXPECT_EQ(store.Grid().size(), 1u);
  EXPECT_TRUE(store.Entries(true).empty());
  EXPECT_EQ(store.ScannedCount(), 0);
  EXPECT_EQ(store.SuccessCount(), 1);
  ASSERT_TRUE(store.Records());
  EXPECT_EQ(store.Records()->size(), 1u);
  store.BeginScan();  // a new scan replaces the records
  EXPECT_TRUE(store.Records()->empty());
  EXPECT_EQ(store.SuccessCount(), 0);
  store.Add("10.0.0.2", true, "c", "d");
  EXPECT_EQ(AddressesOf(store.Entries(true)), std::vector<std::string>{"10.0.0.2"});
}

TEST(ScanTextsTest, LiteralPiecesAreExact) {
  EXPECT_EQ(FailCountText(10), "  检测结果：10个IP不能Ping通");
  EXPECT_EQ(ScannedCountText(10, 0), " 共10行,其中0个IP能Ping通");
}
