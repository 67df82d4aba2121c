// The text file byte for byte: cells each followed by "|", CR LF, GB18030.
#include <gtest/gtest.h>

#include "Exporter.h"
#include "TestFiles.h"
#include "TextFile.h"

namespace zarvent::exporting {
namespace {

using test::ReadBytes;
using test::TempFolder;

// The code page 936 bytes of the program's own texts, written out by hand.
const std::string kHeaderLine =
    "\xD0\xF2\xBA\xC5|IP\xB5\xD8\xD6\xB7|\xD7\xB4\xCC\xAC|\xBC\xC6\xCB\xE3\xBB\xFA\xC3\xFB\xB3\xC6|"
    "Mac\xB5\xD8\xD6\xB7|\r\n";
const std::string kConnected = "\xC1\xAC\xBD\xD3\xB3\xC9\xB9\xA6";
const std::string kDisconnected = "\xCD\xF8\xC2\xE7\xB6\xCF\xBF\xAA";
const std::string kNone = "\xCE\xDE";
const std::string kReplacement = "\x84\x31\xA4\x37";  // U+FFFD in GB18030

TEST(TextExport, WritesEveryRowWithSeparatorsAndCrLf) {
  TempFolder folder;
  const std::string path = folder / "result.txt";
  ASSERT_FALSE(WriteTextExport(test::SampleGrid(), path));
  EXPECT_EQ(ReadBytes(path), kHeaderLine + "1|192.168.1.1|" + kConnected +
                                 "|PC-A|00-11-22-AA-BB-CC|\r\n" + "2|192.168.1.2|" + kDisconnected +
                                 "|" + kNone + "|" + kNone + "|\r\n");
}

TEST(TextExport, ReplacesTheWholeOldContent) {
  TempFolder folder;
  const std::string path = folder / "result.txt";
  test::WriteBytes(path, std::string(10000, 'o'));
  ASSERT_FALSE(WriteTextExport({{"序号", "IP地址", "状态", "计算机名称", "Mac地址"}}, path));
  EXPECT_EQ(ReadBytes(path), kHeaderLine);
}

TEST(TextExport, CellTextsAsTheyComeFromTheNetwork) {
  struct Case {
    const char* what;
    std::string cell;
    std::string line;
  };
  const Case cases[] = {
      // A name may hold the separator or a line break; the row's fields must stay put.
      {"separator inside: full-width bar", "a|b",
       "a\xA3\xFC"
       "b|\r\n"},
      {"line break inside", "a\r\nb", "a" + kReplacement + kReplacement + "b|\r\n"},
      {"comma and equals sign", "=1+2,3", "=1+2,3|\r\n"},
      {"tab and control characters pass", "a\tb\x01", "a\tb\x01|\r\n"},
      {"empty cell", "", "|\r\n"},
      {"character outside GBK", "\xF0\x9F\x98\x80", "\x94\x39\xFC\x36|\r\n"},
      {"private-use character GB18030 lacks", "\xEE\x9E\x8D", kReplacement + "|\r\n"},
      {"stray byte", "PC\xFF-1", "PC" + kReplacement + "-1|\r\n"},
      // A cut-off character must not swallow the separator after it.
      {"cut-off character at the end", "PC\xE4\xB8", "PC" + kReplacement + kReplacement + "|\r\n"},
      {"GBK bytes are not UTF-8", "\xC1\xAC", kReplacement + kReplacement + "|\r\n"},
      {"NUL", std::string("a\0b", 3), "a" + kReplacement + "b|\r\n"},
  };
  for (const auto& c : cases) {
    EncodedFile file = TextFileBytes({{c.cell}});
    ASSERT_FALSE(file.error) << c.what;
    EXPECT_EQ(file.bytes, c.line) << c.what;
  }
}

}  // namespace
}  // namespace zarvent::exporting
