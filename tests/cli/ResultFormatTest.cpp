/*
 * Checks the CSV and JSON writers from the smallest piece up: cleaning of bytes, then single
 * fields and times, then whole documents built from the same two sample hosts. The documents are
 * compared as exact strings, so a new or moved column has to be entered in both expectations. The
 * last test gives hostile texts to a Python process, so that the JSON is also judged by a reader
 * that shares no code with the writer; it needs ZARVENT_PYTHON3 from the build and a writable
 * /tmp.
 */
#include "ResultFormat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace zarvent::cli;
using namespace std::string_literals;

namespace {

// The three UTF-8 bytes of U+FFFD, the replacement character.
const std::string kFffd = "\xEF\xBF\xBD";

// Both sides are std::string, not const char*, so that a case can hold a NUL in the middle.
struct TextCase {
  std::string in;
  std::string out;
};

// A host that answered and one that did not, with texts that need care.
// The first is a new device, the second one that moved.
std::vector<HostRow> SampleRows() {
  // The values are given by position, so a member inserted into HostRow shifts those after it. The
  // second host stops after its conflict flag and leaves kind and services at their defaults,
  // which covers the empty forms.
  std::vector<HostRow> rows = {
      {"192.168.1.5",
       true,
       "在线",
       "nas,\"home\"",
       "00-1A-2B-3C-4D-5E",
       "Synology",
       1.2344,
       true,
       "resolver",
       false,
       {"00-1A-2B-3C-4D-5E"},
       false,
       "server",
       {"_smb._tcp", "_adisk._tcp"}},
      {"192.168.1.6",
       false,
       "超时",
       "无",
       "无",
       "",
       std::nullopt,
       true,
       "",
       false,
       {"00-1A-2B-00-00-06", "02-00-00-00-00-06"},
       true},
  };
  rows[0].firstSeen = rows[0].lastSeen = rows[1].lastSeen = "2026-12-16T07:40:00Z";
  rows[0].isNew = true;
  rows[1].firstSeen = "2026-12-01T08:00:00Z";
  rows[1].previousAddress = "192.168.1.60";
  return rows;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The bytes are taken as unsigned because a negative char would index outside the digits. 0xEF
  // gives 0xE and 0xF, written "ef".
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

}  // namespace

TEST(ResultFormatTest, StrayBytesBecomeReplacementCharacters) {
  // Each byte of a malformed sequence gets a replacement of its own: E8 B7 before a "z" becomes
  // two of them, and the "z" is kept.
  const TextCase cases[] = {
      {"abc", "abc"},
      {"路由器 😀", "路由器 😀"},
      {"a\0b"s, "a\0b"s},                        // NUL is well-formed
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},          // U+D7FF, just below the surrogates
      {"\xff", kFffd},
      {"a\x80z", "a" + kFffd + "z"},                        // stray continuation byte
      {"\xC0\xAF", kFffd + kFffd},                          // overlong "/"
      {"\xE0\x80\xAF", kFffd + kFffd + kFffd},              // overlong, three bytes
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xE8\xB7", kFffd + kFffd},                          // cut at the end
      {"\xE8\xB7z", kFffd + kFffd + "z"},                   // cut before a letter
  };
  for (const TextCase& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << Hex(c.in);
}

TEST(ResultFormatTest, CsvFieldsQuotedOnlyWhenTheyMustBe) {
  // A NUL is replaced here although ValidUtf8 alone lets it pass, and the replacement needs no
  // quotes. A lone quote becomes four: one doubled, plus the pair around the field.
  const TextCase cases[] = {
      {"", ""},
      {"00-1A-2B-3C-4D-5E", "00-1A-2B-3C-4D-5E"},
      {" 在线 ", " 在线 "},  // spaces belong to the field
      {"tab\there", "tab\there"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"nul\0"s, "nul" + kFffd},
      {"\xff,", "\"" + kFffd + ",\""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << Hex(c.in);
}

TEST(ResultFormatTest, CsvDocument) {
  // Lists of Macs and services share one field, joined by spaces. The two hosts together show each
  // optional column both filled and empty, except for those the tests above cover.
  EXPECT_EQ(ResultsCsv(SampleRows()),
            "address,answered,state,name,mac,vendor,rtt_ms,present,name_source,mac_local,macs,"
            "conflict,kind,services,first_seen,last_seen,new,previous_address\r\n"
            "192.168.1.5,true,在线,\"nas,\"\"home\"\"\",00-1A-2B-3C-4D-5E,Synology,1.234,true,"
            "resolver,false,00-1A-2B-3C-4D-5E,false,server,_smb._tcp _adisk._tcp,"
            "2026-12-16T07:40:00Z,2026-12-16T07:40:00Z,true,\r\n"
            "192.168.1.6,false,超时,无,无,,,true,,false,00-1A-2B-00-00-06 02-00-00-00-00-06,"
            "true,,,2026-12-01T08:00:00Z,2026-12-16T07:40:00Z,false,192.168.1.60\r\n");
  EXPECT_EQ(ResultsCsv({}), CsvHeader());
}

TEST(ResultFormatTest, TimesInFixedNotation) {
  struct Case {
    std::optional<double> ms;
    const char* text;
  };
  // Minus zero must lose its sign, also when a value merely rounds to zero. NaN and infinity are
  // treated like a missing time, since JSON has no number for them.
  const Case cases[] = {
      {std::nullopt, ""},
      {0.0, "0.000"},
      {-0.0, "0.000"},
      {0.0004, "0.000"},
      {1.2344, "1.234"},
      {1.2346, "1.235"},
      {12345.6, "12345.600"},
      {1e-300, "0.000"},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RttText(c.ms), c.text) << (c.ms ? *c.ms : -1);
  std::string largest = RttText(std::numeric_limits<double>::max());
  // The largest double, about 1.797e308, has 309 digits before the point, and ".000" adds 4: the
  // writer has to make room for 313 characters.
  EXPECT_EQ(largest.size(), 309u + 4u);
  EXPECT_EQ(largest.substr(0, 4), "1797");
}

TEST(ResultFormatTest, JsonStringEscapes) {
  // The C1 case is split into two literals because a hex escape takes all hex digits after it, and
  // the "1" of "1m" would become part of \x9B.
  const TextCase cases[] = {
      {"", "\"\""},
      {"路由器/nas", "\"路由器/nas\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\x01\x1f", "\"\\u000a\\u0009\\u0001\\u001f\""},
      {"\0"s, "\"\\u0000\""},
      {"\x1b[2J\x7f", "\"\\u001b[2J\\u007f\""},
      {"\xC2\x9B"
       "1m\xC2\x80",
       "\"\\u009b1m\\u0080\""},      // C1 controls
      {"\xC2\xA0", "\"\xC2\xA0\""},  // no-break space stays
      {"\xff\"", "\"" + kFffd + "\\\"\""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << Hex(c.in);
}

TEST(ResultFormatTest, JsonDocument) {
  // The missing values of the second host differ by key: rtt_ms, name_source and kind are null,
  // vendor is an empty string and services an empty list.
  EXPECT_EQ(ResultsJson(SampleRows(), {1, 2}),
            "{\"hosts\":["
            "{\"address\":\"192.168.1.5\",\"answered\":true,\"state\":\"在线\","
            "\"name\":\"nas,\\\"home\\\"\",\"mac\":\"00-1A-2B-3C-4D-5E\",\"vendor\":\"Synology\","
            "\"rtt_ms\":1.234,\"present\":true,\"name_source\":\"resolver\",\"mac_local\":false,"
            "\"macs\":[\"00-1A-2B-3C-4D-5E\"],\"conflict\":false,\"kind\":\"server\","
            "\"services\":[\"_smb._tcp\",\"_adisk._tcp\"],"
            "\"first_seen\":\"2026-12-16T07:40:00Z\",\"last_seen\":\"2026-12-16T07:40:00Z\","
            "\"new\":true,\"previous_address\":null},"
            "{\"address\":\"192.168.1.6\",\"answered\":false,\"state\":\"超时\",\"name\":\"无\","
            "\"mac\":\"无\",\"vendor\":\"\",\"rtt_ms\":null,\"present\":true,\"name_source\":null,"
            "\"mac_local\":false,\"macs\":[\"00-1A-2B-00-00-06\",\"02-00-00-00-00-06\"],"
            "\"conflict\":true,\"kind\":null,\"services\":[],"
            "\"first_seen\":\"2026-12-01T08:00:00Z\",\"last_seen\":\"2026-12-16T07:40:00Z\","
            "\"new\":false,\"previous_address\":\"192.168.1.60\"}"
            "],\"answered\":1,\"total\":2,\"gone\":[]}\n");
  // Without a count of devices left out, the gone_left_out key is not written at all.
  EXPECT_EQ(
      ResultsJson({}, {0, 0},
                  {{"00-1A-2B-00-00-09", "192.168.1.9", "\x1b]0;", "HP", "2026-12-10T10:00:00Z"}}),
      "{\"hosts\":[],\"answered\":0,\"total\":0,\"gone\":[{\"mac\":\"00-1A-2B-00-00-09\","
      "\"address\":\"192.168.1.9\",\"name\":\"\\u001b]0;\",\"vendor\":\"HP\","
      "\"last_seen\":\"2026-12-10T10:00:00Z\"}]}\n");
  // A gone list that left devices out says how many, after it.
  EXPECT_EQ(ResultsJson({}, {0, 0}, {}, 1500),
            "{\"hosts\":[],\"answered\":0,\"total\":0,\"gone\":[],\"gone_left_out\":1500}\n");
}

// Python's strict reader takes the document and gives back the cleaned texts.
TEST(ResultFormatTest, HostileTextsSurviveAnIndependentJsonReader) {
  std::vector<HostRow> rows = SampleRows();
  // Joins an escape sequence, a C1 control, a stray byte, an encoded surrogate, a backslash, a
  // quote and a NUL. The s suffix keeps the text after the NUL.
  rows[1].name = "\x1b]0;owned\x07\xC2\x9B\xff\xED\xA0\x80\\\"\0end"s;
  rows[1].vendor = "\xE8\xB7";
  rows[1].rttMs = 1e-7;
  char path[] = "/tmp/zarvent-json-XXXXXX";
  // mkstemp writes the chosen name into path, so path must be a writable array; the command and
  // unlink use that name later.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string json = ResultsJson(rows, {1, 2});
  ASSERT_EQ(write(fd, json.data(), json.size()), static_cast<ssize_t>(json.size()));
  close(fd);
  // Python prints the texts as hex, so control characters and the console's encoding cannot
  // disturb the comparison. 2>&1 puts its error message into output, which the check of the status
  // then shows.
  std::string command = std::string(ZARVENT_PYTHON3) +
                        " -c 'import json,sys\n"
                        "d = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
                        "for h in d[\"hosts\"]:\n"
                        "  print(*[h[k].encode().hex() for k in (\"address\",\"state\",\"name\","
                        "\"mac\",\"vendor\")], h[\"answered\"], h[\"rtt_ms\"])\n"
                        "print(d[\"answered\"], d[\"total\"])' " +
                        path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  // The file must stay until pclose has waited for the reader, and it is removed before the
  // assertion below so that a failed run does not leave it behind.
  unlink(path);
  ASSERT_EQ(status, 0) << output;
  // Python prints the number 0.000 as 0.0.
  const char* rtt[] = {"1.234", "0.0"};  // 1e-7 is written with three decimals
  std::string expected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HostRow& r = rows[i];
    // Only name and vendor were given malformed bytes, so only they are expected in their cleaned
    // form.
    expected += Hex(r.address) + " " + Hex(r.state) + " " + Hex(ValidUtf8(r.name)) + " " +
                Hex(r.mac) + " " + Hex(ValidUtf8(r.vendor)) + " " +
                (r.answered ? "True " : "False ") + rtt[i] + "\n";
  }
  expected += "1 2\n";
  EXPECT_EQ(output, expected);
}
