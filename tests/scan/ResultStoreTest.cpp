#include "ResultStore.h"

#include <gtest/gtest.h>

#include "ScanTexts.h"

using namespace zarvent::scan;

TEST(ResultStoreTest, EntriesGridAndRecordsDescribeTheSameAddresses) {
  ResultStore store;
  store.BeginScan();
  store.CountProbe(0);
  store.AddAddress("192.168.1.1", true, "PC-A", "00-11-22-AA-BB-CC");
  store.CountProbe(11010);
  store.AddAddress("192.168.1.2", false, "ignored", "ignored");
  store.CountProbe(0);
  store.AddAddress("192.168.1.9", true, "无", "无");

  EXPECT_EQ(store.ConnectedEntries, ",192.168.1.1|PC-A|00-11-22-AA-BB-CC,192.168.1.9|无|无");
  EXPECT_EQ(store.DisconnectedEntries, ",192.168.1.2|无|无");
  EXPECT_EQ(store.SuccessCount, 2);
  EXPECT_EQ(store.FailCount, 1);
  EXPECT_EQ(store.ScannedCount, 3);
  ASSERT_EQ(store.StringGrid1.size(), 4u);
  EXPECT_EQ(store.StringGrid1[0], (GridRow{"序号", "IP地址", "状态", "计算机名称", "Mac地址"}));
  EXPECT_EQ(store.StringGrid1[2], (GridRow{"2", "192.168.1.2", "网络断开", "无", "无"}));
  ASSERT_TRUE(store.ResultList);
  ASSERT_EQ(store.ResultList->size(), 3u);
  const Tlistdata& third = (*store.ResultList)[2];
  EXPECT_EQ(third.Index, "3");
  EXPECT_EQ(third.State, "连接成功");
  EXPECT_EQ(third.Icon, HostIcon::Answered);
  EXPECT_EQ((*store.ResultList)[1].Icon, HostIcon::Unreachable);
}

TEST(ResultStoreTest, ResetKeepsRecordsCountsButEmptiesGridAndEntries) {
  ResultStore store;
  EXPECT_FALSE(store.ResultList);  // none before the first scan
  store.BeginScan();
  store.CountProbe(0);
  store.AddAddress("10.0.0.1", true, "a", "b");
  store.Button4Click();
  EXPECT_EQ(store.StringGrid1.size(), 1u);
  EXPECT_EQ(store.ConnectedEntries, "");
  EXPECT_EQ(store.ScannedCount, 0);
  EXPECT_EQ(store.SuccessCount, 1);
  ASSERT_TRUE(store.ResultList);
  EXPECT_EQ(store.ResultList->size(), 1u);
  store.BeginScan();  // a new scan replaces the records
  EXPECT_TRUE(store.ResultList->empty());
  EXPECT_EQ(store.SuccessCount, 0);
}

TEST(ScanTextsTest, LiteralPiecesAreExact) {
  EXPECT_EQ(ProgressCaption("M", "10.0.0.7"), "M  正在Ping to 10.0.0.7");
  EXPECT_EQ(EndCaption("M"), "M  检测结束");
  EXPECT_EQ(FailCountText(10), "  检测结果：10个IP不能Ping通");
  EXPECT_EQ(ScannedCountText(10, 0), " 共10行,其中0个IP能Ping通");
  EXPECT_STREQ(kMainCaption, "Zarvent网络检测工具v2.0(注意：请按F1键打开程序帮助)");
}
