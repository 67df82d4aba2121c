#include "SpreadsheetFormula.h"

#include <gtest/gtest.h>

#include "ResultFormat.h"

using namespace zarvent::cli;

namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(SpreadsheetFormulaTest, OnlyAFormulaStartGetsTheApostrophe) {
  const Case cases[] = {
      {"=1+2", "'=1+2"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "'\r=1"},
      {"=", "'="},
      {"", ""},
      {"nas.lab", "nas.lab"},
      {"a=b", "a=b"},    // only the first character counts
      {" =1", " =1"},    // a space is text to every spreadsheet
      {"\n=1", "\n=1"},  // a line break already forces quotes
      {"'=1", "'=1"},    // already text
      {"\xef\xbc\x9d"
       "1",
       "\xef\xbc\x9d"
       "1"},               // the full-width sign is no formula
      {"\xff=", "\xff="},  // broken UTF-8 is cleaned later, as any text
  };
  for (const Case& c : cases) EXPECT_EQ(NeutralizeFormula(c.in), c.out) << c.in;
}

// The apostrophe belongs to the field, so CSV quoting covers it too.
TEST(SpreadsheetFormulaTest, CsvFieldsCarryTheApostropheInsideTheirQuotes) {
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"\tname", "'\tname"},
      {"\rname", "\"'\rname\""},
      {"-2+3", "'-2+3"},
      {"@cmd|' /C calc'!A0", "'@cmd|' /C calc'!A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
  HostRow row{"10.0.0.5", true, "连接成功", "=1+2", "00-1A-2B-3C-4D-5E",  "+vendor",
              1.0,        true, "netbios",  false,  {"00-1A-2B-3C-4D-5E"}};
  EXPECT_EQ(CsvRow(row),
            "10.0.0.5,true,连接成功,'=1+2,00-1A-2B-3C-4D-5E,'+vendor,1.000,true,netbios,false,"
            "00-1A-2B-3C-4D-5E,false,,,,,false,\r\n");
}

}  // namespace
