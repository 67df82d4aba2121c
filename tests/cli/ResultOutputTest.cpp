// What zarvent-scan prints for a small scan, in every format, with and
// without --alive: "无" only in the text rows, empty fields for scripts, the
// vendor column, and the count lines of the whole scan.
#include "ResultOutput.h"

#include <gtest/gtest.h>

#include "TestRecords.h"

using namespace zarvent;
using namespace zarvent::cli;

namespace {

scan::ResultStore SmallScan() {
  scan::ResultStore store;
  store.BeginScan();
  zarvent::testing::AddHost(store, "192.0.2.1", true, "nas", "00-1A-2B-3C-4D-5E", "Synology",
                            1.2344);
  zarvent::testing::AddHost(store, "192.0.2.2", false);
  zarvent::testing::AddHost(store, "192.0.2.3", true, "", "", "", 0.5);
  return store;
}

struct Case {
  const char* name;
  OutputChoice choice;
  std::string expected;
};

const std::string kText1 = "1\t192.0.2.1\t连接成功\tnas\t00-1A-2B-3C-4D-5E";
const std::string kText2 = "2\t192.0.2.2\t网络断开\t无\t无";
const std::string kText3 = "3\t192.0.2.3\t连接成功\t无\t无";
const std::string kCounts = "  检测结果：1个IP不能Ping通\n 共3行,其中2个IP能Ping通\n";

const std::string kCsvHeader = "address,answered,state,name,mac,vendor,rtt_ms\r\n";
const std::string kCsv1 = "192.0.2.1,true,连接成功,nas,00-1A-2B-3C-4D-5E,Synology,1.234\r\n";
const std::string kCsv2 = "192.0.2.2,false,网络断开,,,,\r\n";
const std::string kCsv3 = "192.0.2.3,true,连接成功,,,,0.500\r\n";

const std::string kJson1 =
    R"({"address":"192.0.2.1","answered":true,"state":"连接成功","name":"nas",)"
    R"("mac":"00-1A-2B-3C-4D-5E","vendor":"Synology","rtt_ms":1.234})";
const std::string kJson2 =
    R"({"address":"192.0.2.2","answered":false,"state":"网络断开","name":"","mac":"",)"
    R"("vendor":"","rtt_ms":null})";
const std::string kJson3 =
    R"({"address":"192.0.2.3","answered":true,"state":"连接成功","name":"","mac":"",)"
    R"("vendor":"","rtt_ms":0.5})";
const std::string kJsonCounts = R"(],"answered":2,"total":3})"
                                "\n";

}  // namespace

TEST(ResultOutputTest, EveryFormatWithAndWithoutAlive) {
  const Case cases[] = {
      {"text",
       {OutputFormat::Text, false, false},
       kText1 + "\n" + kText2 + "\n" + kText3 + "\n" + kCounts},
      {"text --alive", {OutputFormat::Text, true, false}, kText1 + "\n" + kText3 + "\n" + kCounts},
      {"text --vendor",
       {OutputFormat::Text, false, true},
       kText1 + "\tSynology\n" + kText2 + "\t\n" + kText3 + "\t\n" + kCounts},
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

TEST(ResultOutputTest, NoScanNoRows) {
  const scan::ResultStore store;
  EXPECT_EQ(FormatResults(store, {OutputFormat::Csv, false, false}), kCsvHeader);
  EXPECT_EQ(FormatResults(store, {OutputFormat::Json, true, false}),
            "{\"hosts\":[],\"answered\":0,\"total\":0}\n");
}
