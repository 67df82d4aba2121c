/*
 * Checks the reading of the IEEE's CSV registries and the search for a MAC address's maker in
 * them. The first tests feed text straight to the row reader through ReadRows; the later ones
 * write registry files into a temporary folder and ask a MacVendors built on it. Lookups load the
 * files by themselves, so hardly any test calls Load. The last test reads the registry installed
 * on the machine and is skipped where there is none.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "MacVendors.h"
#include "VendorCsv.h"

using namespace zarvent::probe;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::pair<uint64_t, std::string>>;

// Collects the rows in the order they are reported. The name arrives as a view and is copied, so
// the result doesn't depend on the reader's buffer after the callback.
Rows ReadRows(const std::string& text, int hexDigits) {
  std::istringstream in(text);
  Rows rows;
  ForEachVendorRow(in, hexDigits, [&](uint64_t prefix, std::string_view name) {
    rows.emplace_back(prefix, std::string(name));
  });
  return rows;
}

constexpr char kHeader[] = "Registry,Assignment,Organization Name,Organization Address\n";

}  // namespace

TEST(VendorCsvTest, QuotedFieldsAndBadRows) {
  // Good and bad rows are mixed, so that a bad one is seen to cost only itself. Inside quotes a
  // doubled quote stands for one, and commas and line breaks belong to the field, which is why
  // C404D8 spans two lines and 3CB07E three. Blanks and invisible characters are cut from the ends
  // of a name: 000009 loses two blanks and a direction mark, while 00000A has nothing left and is
  // dropped.
  const std::string text =
      std::string(kHeader) +
      "MA-L,00000C,\"Cisco Systems, Inc\",170 WEST TASMAN DRIVE SAN JOSE CA US 95134-1706 \n"
      "MA-L,001EFC,\"JSC \"\"MASSA-K\"\"\",\"15, A, Pirogovskaya nab.\"\n"
      "MA-L,C404D8,Aviva Links Inc.,\"160 E Tasman Dr\nSTE 102 SAN JOSE CA US 95134 \"\n"
      "MA-L,3CB07E,Arounds,\"Room 701,\r\nVanke \"\"Plaza\"\"\r\nChengdu \"\r\n"
      "MA-L,a0b1c2,  lower hex and blanks  ,\n"
      "MA-L,0A0B0C,Gr\xc3\xbc"
      "nbeck GmbH,\n"
      "MA-L,00000,Five digits,\n"
      "MA-L,0000000,Seven digits,\n"
      "MA-L,00G000,Not hex,\n"
      "MA-L,000001,,empty name\n"
      "MA-L,000002,   ,blank name\n"
      "MA-L,000003,Bell\x07,control character\n"
      "MA-L,000004,Broken \xc3,UTF-8\n"
      "MA-L,000008,\xe2\x80\x8b"
      "ZWSP Co,registry's own zero-width space\n"
      "MA-L,000009,Mark Co  \xe2\x80\x8e,direction mark\n"
      "MA-L,00000A,\xe3\x85\xa4\xe2\x80\x8b,filler and zero-width space only\n"
      "MA-L,000005\n"
      "\n"
      "MA-L,000006,\"Unfinished\n"
      "MA-L,000007,Last,\n";
  // The header is not among the rows, since its second field is no six-digit hex number. 00000 and
  // 0000000 are refused for their length, one digit short and one too many.
  const Rows expected = {{0x00000C, "Cisco Systems, Inc"},
                         {0x001EFC, "JSC \"MASSA-K\""},
                         {0xC404D8, "Aviva Links Inc."},
                         {0x3CB07E, "Arounds"},
                         {0xA0B1C2, "lower hex and blanks"},
                         {0x0A0B0C, "Gr\xc3\xbcnbeck GmbH"},
                         {0x000008, "ZWSP Co"},
                         {0x000009, "Mark Co"}};
  // The unfinished quote swallows the last row (a quoted line break looks
  // the same), but nothing after it runs away.
  EXPECT_EQ(ReadRows(text, 6), expected);
}

TEST(VendorCsvTest, StrayQuoteCostsABoundedStretchOnly) {
  // This quote is never closed, so the rows after it look like the inside of one field until the
  // limit on a record's length ends it.
  std::string text = "MA-L,000001,\"Stray,\n";
  // Enough ordinary rows to pass the bound on a record's length.
  for (int i = 0; i < 400; ++i) text += "MA-L,0000FF,Filler Filler Filler Filler Filler,Address\n";
  // The 400 rows above come to 22,000 bytes, at 55 each, and this one lies behind them all.
  text += "MA-L,ABCDEF,After,\n";
  Rows rows = ReadRows(text, 6);
  ASSERT_FALSE(rows.empty());
  // Only the last row is compared, because how many filler rows are lost depends on the limit.
  EXPECT_EQ(rows.back(), (std::pair<uint64_t, std::string>{0xABCDEF, "After"}));
}

TEST(VendorCsvTest, OverlongLineIsSkipped) {
  // The assignment is valid and the line does end, so length is the sole reason to drop the row;
  // reading must go on at the next line.
  std::string text = "MA-L,000001," + std::string(100000, 'x') + "\nMA-L,000002,Next,\n";
  EXPECT_EQ(ReadRows(text, 6), (Rows{{2, "Next"}}));
}

class MacVendorsTest : public testing::Test {
 protected:
  // If mkdtemp fails, the fatal assertion keeps the test body from running, so nothing is written
  // relative to an empty folder_.
  void SetUp() override {
    char pattern[] = "/tmp/vendors-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Puts the header first, so callers pass data rows only. The temporary stream is closed at the
  // end of the statement, and the rows are on file before any lookup.
  void Write(const std::string& file, const std::string& rows) {
    std::ofstream(folder_ / file) << kHeader << rows;
  }

  fs::path folder_;
};

TEST_F(MacVendorsTest, LongestRegisteredPrefixWins) {
  // The three files hold prefixes of six, seven and nine hex digits. Two rows here must not count:
  // the second one for 00000C, where the first name stays, and the one with a damaged assignment.
  Write("oui.csv",
        "MA-L,70B3D5,IEEE Registration Authority,445 Hoes Lane\n"
        "MA-L,00000C,\"Cisco Systems, Inc\",170 WEST TASMAN DRIVE\n"
        "MA-L,00000C,Listed Twice,\n"
        "MA-L,XYZ,Damaged row,\n");
  Write("mam.csv", "MA-M,70B3D5F,Medium Block,\n");
  Write("oui36.csv", "MA-S,70B3D5F2F,TELEPLATFORMS,\"Polbina st., 3/1 Moscow\"\n");
  MacVendors vendors(folder_);
  struct Case {
    std::array<uint8_t, 6> mac;
    const char* vendor;
  };
  // 70-B3-D5-F2-F0-01 begins with 70B3D5F2F, so all three files match and the nine digits win.
  // With E0 the nine digits are 70B3D5F2E, which nobody holds, and the seven of 70B3D5F decide.
  // With 00 after D5 only the six digits are left.
  const Case cases[] = {
      {{0x00, 0x00, 0x0c, 0x12, 0x34, 0x56}, "Cisco Systems, Inc"},
      {{0x70, 0xb3, 0xd5, 0xf2, 0xf0, 0x01}, "TELEPLATFORMS"},
      {{0x70, 0xb3, 0xd5, 0xf2, 0xe0, 0x01}, "Medium Block"},
      {{0x70, 0xb3, 0xd5, 0xf3, 0x00, 0x00}, "Medium Block"},
      {{0x70, 0xb3, 0xd5, 0x00, 0x00, 0x00}, "IEEE Registration Authority"},
      {{0x70, 0xb3, 0xd4, 0xff, 0xff, 0xff}, ""},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, ""},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vendors.VendorOf(c.mac), c.vendor) << c.vendor;
  // Two prefixes from oui.csv and one from each of the others.
  EXPECT_EQ(vendors.Size(), 4u);
}

TEST_F(MacVendorsTest, MissingOrUnreadableFilesMeanNoVendors) {
  {
    MacVendors vendors(folder_ / "absent");
    vendors.Load();
    EXPECT_EQ(vendors.VendorOf({0x00, 0x00, 0x0c, 0, 0, 0}), "");
    EXPECT_EQ(vendors.Size(), 0u);
  }
  // One file missing, one a folder, one a device: the regular one still counts.
  Write("mam.csv", "MA-M,0000001,Only Me,\n");
  fs::create_directory(folder_ / "oui.csv");
  // /dev/zero has no end, so a reader that didn't insist on a regular file could stay in it
  // forever.
  fs::create_symlink("/dev/zero", folder_ / "oui36.csv");
  MacVendors vendors(folder_);
  EXPECT_EQ(vendors.VendorOf({0x00, 0x00, 0x00, 0x10, 0, 0}), "Only Me");
  EXPECT_EQ(vendors.Size(), 1u);
}

TEST_F(MacVendorsTest, FirstLookupsFromManyThreadsLoadOnce) {
  Write("oui.csv", "MA-L,00000C,\"Cisco Systems, Inc\",\n");
  MacVendors vendors(folder_);
  // Sized before the threads start: each writes an element of its own, and none of them moves. The
  // one thing they contend for is the first load.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = vendors.VendorOf({0x00, 0x00, 0x0c, 1, 2, 3}); });
  for (auto& t : threads) t.join();
  for (const std::string& s : seen) EXPECT_EQ(s, "Cisco Systems, Inc");
  EXPECT_EQ(vendors.Size(), 1u);
}

// Where each file is read from: the refreshed folder first, the shipped one
// where the refreshed has no rows.
TEST_F(MacVendorsTest, RefreshedRegistryFirstShippedWhereItHasNoRows) {
  const fs::path refreshed = folder_ / "var-lib";
  const fs::path shipped = folder_ / "usr-share";
  const std::array<uint8_t, 6> cisco{0x00, 0x00, 0x0c, 1, 2, 3};
  const std::array<uint8_t, 6> medium{0x70, 0xb3, 0xd5, 0xf2, 0xe0, 0x01};
  // Empty is a file of zero bytes and Absent no file at all; neither has rows, and nor does
  // HeaderOnly.
  enum class File { Absent, Empty, HeaderOnly, Rows };
  struct Case {
    const char* name;
    File refreshedOui, shippedOui;
    const char* expected;
  };
  const Case cases[] = {
      {"both: the refreshed list wins", File::Rows, File::Rows, "Fresh Cisco"},
      {"refreshed only", File::Rows, File::Absent, "Fresh Cisco"},
      {"shipped only", File::Absent, File::Rows, "Shipped Cisco"},
      {"neither", File::Absent, File::Absent, ""},
      {"refreshed left empty by a failed update", File::Empty, File::Rows, "Shipped Cisco"},
      {"refreshed with its header only", File::HeaderOnly, File::Rows, "Shipped Cisco"},
  };
  // Opening the stream creates the file, so Absent has to return before that.
  auto put = [](const fs::path& path, File file, const std::string& rows) {
    if (file == File::Absent) return;
    std::ofstream out(path);
    if (file != File::Empty) out << kHeader;
    if (file == File::Rows) out << rows;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are emptied first, or a file left by the case before could answer for one that
    // should be absent.
    fs::remove_all(refreshed);
    fs::remove_all(shipped);
    fs::create_directory(refreshed);
    fs::create_directory(shipped);
    put(refreshed / "oui.csv", c.refreshedOui, "MA-L,00000C,Fresh Cisco,\n");
    put(shipped / "oui.csv", c.shippedOui, "MA-L,00000C,Shipped Cisco,\n");
    // Each file on its own: mam.csv is only in the shipped folder every time.
    put(shipped / "mam.csv", File::Rows, "MA-M,70B3D5F,Medium Block,\n");
    // The order of the folders is the order of preference.
    MacVendors vendors({refreshed, shipped});
    EXPECT_EQ(vendors.VendorOf(cisco), c.expected);
    EXPECT_EQ(vendors.VendorOf(medium), "Medium Block");
  }
  // No refreshed folder at all, as before update-ieee-data ever ran.
  fs::remove_all(refreshed);
  MacVendors vendors({refreshed, shipped});
  EXPECT_EQ(vendors.VendorOf(cisco), "Shipped Cisco");
}

TEST(MacVendorsRegistryTest, RealRegistryWhenInstalled) {
  // One folder with an oui.csv is enough to run; the test is skipped only if both lack it.
  if (!fs::exists(fs::path(kRefreshedIeeeDataFolder) / "oui.csv") &&
      !fs::exists(fs::path(kShippedIeeeDataFolder) / "oui.csv"))
    GTEST_SKIP() << "ieee-data not installed";
  MacVendors vendors;
  EXPECT_EQ(vendors.VendorOf({0x00, 0x00, 0x0c, 0x07, 0xac, 0x01}), "Cisco Systems, Inc");
  // Inside the MA-L block the IEEE keeps for small assignments.
  EXPECT_EQ(vendors.VendorOf({0x70, 0xb3, 0xd5, 0xf2, 0xf0, 0x00}), "TELEPLATFORMS");
  EXPECT_EQ(vendors.VendorOf({0x02, 0x00, 0x00, 0x00, 0x00, 0x01}), "");  // locally administered
  // The three files hold about 42,000 rows; nearly all must be read.
  EXPECT_GT(vendors.Size(), 40000u);
}
