// Reading an import of names: the encodings a spreadsheet saves, RFC 4180's
// quotes and line ends, the header's columns; and each kind of bad file
// refused whole with the lines at fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InventoryTestSupport.h"
#include "LabelImport.h"

namespace zarvent::inventory {
namespace {

// A LabelEntry with its MAC as text, so the cases below can write whole rows as literals. For
// label and note, nullopt means the file has no such column, while "" means the column is there
// and its cell is blank. The line is the one the row starts on, counted from 1 with the header.
struct Row {
  std::string mac;
  std::optional<std::string> label, note;
  std::size_t line;
  // The vector comparison in the test needs this. An absent optional never equals an empty string,
  // so a missing column and a blank cell can't pass for each other.
  bool operator==(const Row&) const = default;
};

// FormatMac gives one spelling, capitals with dashes, whatever the file used: 00:1B:21:0A:0B:0C
// and 00-1b-21-0a-0b-0c both compare as 00-1B-21-0A-0B-0C.
std::vector<Row> RowsOf(const LabelImportFile& file) {
  std::vector<Row> rows;
  for (const LabelEntry& e : file.entries)
    rows.push_back({probe::FormatMac(e.mac), e.label, e.note, e.line});
  return rows;
}

struct GoodCase {
  const char* title;
  std::string bytes;
  std::vector<Row> rows;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GoodCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.title; }

class GoodImportTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodImportTest, ReadsEveryRow) {
  const LabelImportFile file = ReadLabelImport(GetParam().bytes);
  // An EXPECT and not an ASSERT, so that the rows are still compared after an unexpected fault and
  // both show in one run.
  EXPECT_TRUE(file.faults.empty()) << file.faults.size() << " faults, first on line "
                                   << (file.faults.empty() ? 0 : file.faults[0].line);
  EXPECT_EQ(RowsOf(file), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GoodImportTest,
    ::testing::Values(
        GoodCase{"Utf8",
                 "mac,label,note\n00-1B-21-0A-0B-0C,财务打印机,二楼\n",
                 {{"00-1B-21-0A-0B-0C", "财务打印机", "二楼", 2}}},
        GoodCase{"Utf8WithBom",
                 "\xef\xbb\xbfmac,label\r\n00-1b-21-0a-0b-0c,财务打印机\r\n",
                 {{"00-1B-21-0A-0B-0C", "财务打印机", std::nullopt, 2}}},
        // "测试" and "备注" as a Chinese Windows spreadsheet saves them.
        GoodCase{"Gb18030",
                 "MAC,Label,Note\r\n00:1B:21:0A:0B:0C,\xb2\xe2\xca\xd4,\xb1\xb8\xd7\xa2\r\n",
                 {{"00-1B-21-0A-0B-0C", "测试", "备注", 2}}},
        // GB18030's four-byte form: U+20000 (the first CJK extension B
        // character) is 95 32 82 36.
        GoodCase{"Gb18030FourBytes",
                 "mac,label\n00-1B-21-0A-0B-0C,\x95\x32\x82\x36\n",
                 {{"00-1B-21-0A-0B-0C", "\xf0\xa0\x80\x80", std::nullopt, 2}}},
        // What --devices --format csv writes: every column, the others left.
        GoodCase{"AnExport",
                 "mac,address,name,name_source,vendor,first_seen,last_seen,label,note\r\n"
                 "00-1B-21-0A-0B-0C,192.168.1.9,\"printer\tfloor\n2\",mdns,Intel Corporate,"
                 "2026-12-11T14:40:00Z,2026-12-16T07:40:00Z,财务打印机,\"二楼,\"\"东侧\"\"\r\n"
                 "墨盒\"\r\n"
                 "02-00-00-00-00-01,,,,,,,,\r\n",
                 {{"00-1B-21-0A-0B-0C", "财务打印机", "二楼,\"东侧\"\n墨盒", 2},
                  {"02-00-00-00-00-01", "", "", 5}}},
        GoodCase{"ColumnsInAnyOrderShortRowsBlankLines",
                 "note,other,MAC\n\nfirst,x,00-1B-21-0A-0B-0C\n\n  ,,3C-22-FB-00-00-01\n"
                 "last one,y,02-00-00-00-00-02",
                 {{"00-1B-21-0A-0B-0C", std::nullopt, "first", 3},
                  {"3C-22-FB-00-00-01", std::nullopt, "", 5},
                  {"02-00-00-00-00-02", std::nullopt, "last one", 6}}},
        GoodCase{"SpacesAtTheEndsTrimmed",
                 "mac,label\n 00-1B-21-0A-0B-0C , \"  nas  \"\n",
                 {{"00-1B-21-0A-0B-0C", "nas", std::nullopt, 2}}},
        GoodCase{"HeaderOnly", "mac,label\r\n", {}}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.title); });

struct BadCase {
  const char* title;
  std::string bytes;
  std::vector<ImportFault> faults;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.title; }

class BadImportTest : public ::testing::TestWithParam<BadCase> {};

// No entry may come back even when good rows stand beside the bad one, so a caller can't import
// half a file.
TEST_P(BadImportTest, RefusesTheWholeFile) {
  const LabelImportFile file = ReadLabelImport(GetParam().bytes);
  EXPECT_TRUE(file.entries.empty());
  // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
  ASSERT_EQ(file.faults.size(), GetParam().faults.size());
  for (std::size_t i = 0; i < file.faults.size(); ++i) {
    EXPECT_EQ(file.faults[i].line, GetParam().faults[i].line) << "fault " << i;
    EXPECT_EQ(file.faults[i].problem, GetParam().faults[i].problem) << "fault " << i;
  }
}

using P = ImportProblem;
const std::string kHeader = "mac,label,note\n";
const std::string kGood = "00-1B-21-0A-0B-0C,nas,\n";

INSTANTIATE_TEST_SUITE_P(
    Files, BadImportTest,
    ::testing::Values(
        BadCase{"Empty", "", {{1, P::NoHeader}}},
        BadCase{"NoHeader", "00-1B-21-0A-0B-0C,nas\n", {{1, P::NoHeader}}},
        BadCase{
            "HeaderWithoutLabelOrNote", "mac,name\n00-1B-21-0A-0B-0C,nas\n", {{1, P::NoHeader}}},
        BadCase{"NotText", kHeader + "00-1B-21-0A-0B-0C,\xff\xfe\xff,\n", {{0, P::NotText}}},
        BadCase{"BomThenNotUtf8",
                "\xef\xbb\xbf" + kHeader + "00-1B-21-0A-0B-0C,\xb2\xe2,\n",
                {{0, P::NotText}}},
        BadCase{"StrayQuote", kHeader + kGood + "3C-22-FB-00-00-01,a\"b,\n", {{3, P::Malformed}}},
        BadCase{"QuoteNeverClosed",
                kHeader + kGood + "3C-22-FB-00-00-01,\"ab,\nmore\n",
                {{3, P::Malformed}}},
        BadCase{"FieldTooLong",
                kHeader + "00-1B-21-0A-0B-0C,a," + std::string(9000, 'n') + "\n",
                {{2, P::FieldTooLong}}},
        // Every faulty line, in the file's order, the good ones between
        // not imported either.
        BadCase{"EachFaultWithItsLine",
                kHeader + kGood +                                                // 2
                    "zz-1B-21-0A-0B-0C,a,\n" +                                   // 3
                    "01-00-5E-00-00-01,multicast,\n" +                           // 4
                    "00-1B-21-0A-0B-0C,again,\n" +                               // 5
                    "3C-22-FB-00-00-01," + std::string(65, 'a') + ",\n" +        // 6
                    "3C-22-FB-00-00-02,,\"" + std::string(1001, 'b') + "\"\n" +  // 7
                    "3C-22-FB-00-00-03,\"two\nlines\",\n" +                      // 8-9
                    "3C-22-FB-00-00-04,\"a\xe2\x80\xae"
                    "b\",\n" +                                         // 10
                    "3C-22-FB-00-00-05,ok,\"tab\tand\x1b escape\"\n",  // 11
                {{3, P::BadMac},
                 {4, P::BadMac},
                 {5, P::DuplicateMac},
                 {6, P::LabelTooLong},
                 {7, P::NoteTooLong},
                 {8, P::Invisible},
                 {10, P::Invisible},
                 {11, P::Invisible}}}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.title); });

TEST(LabelImportBoundsTest, TooLargeAndTooManyRowsAreRefused) {
  // One byte over the limit. The content has no header either, yet the size must be the one fault
  // reported.
  const LabelImportFile large = ReadLabelImport(std::string(kMaxImportBytes + 1, 'a'));
  ASSERT_EQ(large.faults.size(), 1u);
  EXPECT_EQ(large.faults[0].problem, P::TooLarge);
  std::string many = kHeader;
  // The <= is meant: it writes kMaxImportRows + 1 rows, one too many.
  for (std::size_t i = 0; i <= kMaxImportRows; ++i) {
    char row[40];
    // The index is spread over the last three bytes, so each row has its own MAC and no duplicate
    // is reported: i = 258 gives 02-00-00-00-01-02. The first byte 02 keeps the address unicast. A
    // row is 21 characters and the terminator, well within the 40.
    std::snprintf(row, sizeof row, "02-00-00-%02X-%02X-%02X,n,\n",
                  static_cast<unsigned>(i >> 16 & 0xff), static_cast<unsigned>(i >> 8 & 0xff),
                  static_cast<unsigned>(i & 0xff));
    many += row;
  }
  // This text has to stay within kMaxImportBytes, or the size would be refused before the rows are
  // counted.
  const LabelImportFile tooMany = ReadLabelImport(many);
  ASSERT_EQ(tooMany.faults.size(), 1u);
  EXPECT_EQ(tooMany.faults[0].problem, P::TooManyRows);
  EXPECT_EQ(tooMany.faults[0].line, kMaxImportRows + 2);
}

}  // namespace
}  // namespace zarvent::inventory
