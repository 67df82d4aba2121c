// The manual pages (English and Chinese), the README and the help file's
// pages against the program's own tables: every option of the option table is
// described in each, with its short name, and none is named there that the
// program does not take; the documented CSV header and JSON members are the
// field table's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "OptionTable.h"
#include "ResultFormat.h"

using namespace zarvent::cli;

namespace {

using Names = std::set<std::string>;

std::string Read(const std::string& relative) {
  std::ifstream file(std::string(ZARVENT_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Roff's "\-" as the "-" it prints, without font changes ("\fR").
std::string Unescaped(const std::string& text) {
  static const std::regex font("\\\\f[BIRP]");
  std::string plain = std::regex_replace(text, font, "");
  for (std::size_t at; (at = plain.find("\\-")) != std::string::npos;) plain.replace(at, 2, "-");
  return plain;
}

Names Matches(const std::string& text, const std::regex& pattern) {
  Names names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  return names;
}

// "--no-names", not the "-" of "zarvent-scan" nor a lone "--".
Names LongOptionsIn(const std::string& text) {
  static const std::regex pattern("(?:^|[^A-Za-z0-9-])(--[a-z][a-z0-9]*(?:-[a-z0-9]+)*)");
  return Matches(text, pattern);
}

Names ShortOptionsIn(const std::string& text) {
  static const std::regex pattern("(?:^|[\\s\"`])(-[A-Za-z])(?=[\\s\",`]|$)");
  return Matches(text, pattern);
}

// One place that describes options: a manual page's item or a row of the
// README's table.
struct Entry {
  Names longs, shorts;
};

// Every option of the table has an entry of its own with its short name,
// and every entry's short names are those of its long ones; no text names
// an option the table does not hold.
void ExpectHeldToTheTable(const std::string& document, const std::vector<Entry>& entries,
                          const std::string& whole) {
  Names known;
  for (const OptionSpec& option : CliOptionTable()) {
    known.insert(option.name);
    const Entry* found = nullptr;
    for (const Entry& entry : entries)
      if (entry.longs.count(option.name)) found = &entry;
    if (!found) {
      ADD_FAILURE() << document << " does not describe " << option.name;
      continue;
    }
    if (option.shortName) {
      EXPECT_TRUE(found->shorts.count(option.shortName))
          << document << ": " << option.name << " without " << option.shortName;
    }
  }
  for (const Entry& entry : entries)
    for (const std::string& shortName : entry.shorts) {
      const OptionSpec* option = FindOption(shortName);
      EXPECT_TRUE(option && entry.longs.count(option->name))
          << document << ": " << shortName << " is no short name of " << *entry.longs.begin();
    }
  for (const std::string& name : LongOptionsIn(whole))
    EXPECT_TRUE(known.count(name))
        << document << " names " << name << ", which is not an option of zarvent-scan";
}

// A manual page's items that name options: the line after ".TP".
std::vector<Entry> ManualItems(const std::string& page) {
  std::vector<Entry> items;
  std::istringstream lines(page);
  std::string line, previous;
  while (std::getline(lines, line)) {
    if (previous == ".TP" && line.rfind(".B", 0) == 0)
      if (Entry item{LongOptionsIn(line), ShortOptionsIn(line)};
          !item.longs.empty() || !item.shorts.empty())
        items.push_back(item);
    previous = line;
  }
  return items;
}

// The README's part on the command line, up to the next heading.
std::string CommandLineSection(const std::string& readme) {
  const std::size_t start = readme.find("\n## Command line\n");
  if (start == std::string::npos) return {};
  return readme.substr(start, readme.find("\n## ", start + 1) - start);
}

// The first cells of the options table's rows.
std::vector<Entry> ReadmeRows(const std::string& section) {
  std::vector<Entry> rows;
  std::istringstream lines(section);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("| `-", 0) != 0) continue;
    const std::string cell = line.substr(0, line.find(" | "));
    rows.push_back({LongOptionsIn(cell), ShortOptionsIn(cell)});
  }
  return rows;
}

// HTML as words: tags and the entities the pages use.
std::string PageText(const std::string& html) {
  static const std::regex tag("<[^>]*>");
  std::string text = std::regex_replace(html, tag, " ");
  static const std::pair<std::string, std::string> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities)
    for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos;
         at += character.size())
      text.replace(at, entity.size(), character);
  return text;
}

// The first cells of a help page's table rows that name options.
std::vector<Entry> HelpRows(const std::string& html) {
  std::vector<Entry> rows;
  static const std::regex cell("<tr><td>(.*?)</td>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), cell); it != std::sregex_iterator();
       ++it) {
    const std::string text = PageText((*it)[1]);
    if (Entry row{LongOptionsIn(text), ShortOptionsIn(" " + text + " ")};
        !row.longs.empty() || !row.shorts.empty())
      rows.push_back(row);
  }
  return rows;
}

std::string KeyList(const std::vector<std::string_view>& keys, const char* quote,
                    const char* separator) {
  std::string list;
  for (std::string_view key : keys)
    list += (list.empty() ? "" : separator) + (quote + std::string(key) + quote);
  return list;
}

}  // namespace

TEST(CliDocsTest, ManualPagesDescribeEveryOptionAndNoOther) {
  for (const char* path : {"packaging/man/zarvent-scan.1", "packaging/man/zh_CN/zarvent-scan.1"}) {
    const std::string page = Unescaped(Read(path));
    ASSERT_FALSE(page.empty()) << path;
    ExpectHeldToTheTable(path, ManualItems(page), page);
  }
}

TEST(CliDocsTest, ReadmeDescribesEveryOptionAndNoOther) {
  const std::string section = CommandLineSection(Read("README.md"));
  ASSERT_FALSE(section.empty()) << "README.md has no part \"## Command line\"";
  ExpectHeldToTheTable("README.md", ReadmeRows(section), section);
}

#ifdef ZARVENT_HELP_OPTIONS_PAGE
// The command line's help page as built lists every option in its table; no
// page of the help names one the program lacks.
TEST(CliDocsTest, HelpFileListsEveryOptionAndNamesNoOther) {
  std::ifstream built(ZARVENT_HELP_OPTIONS_PAGE);
  std::stringstream page;
  page << built.rdbuf();
  ASSERT_FALSE(page.str().empty()) << ZARVENT_HELP_OPTIONS_PAGE;
  std::string whole = PageText(page.str());
  const std::filesystem::path sources =
      std::filesystem::path(ZARVENT_SOURCE_DIR) / "resources/help";
  for (const auto& file : std::filesystem::directory_iterator(sources))
    if (file.path().extension() == ".html" || file.path().extension() == ".hhk")
      whole += PageText(Read("resources/help/" + file.path().filename().string()));
  ExpectHeldToTheTable("the help file", HelpRows(page.str()), whole);
}
#endif

// The pieces the checks above stand on: an option named in prose counts,
// "zarvent-scan" and a lone "--" do not, a short name only as a word.
TEST(CliDocsTest, OptionsAreFoundAsWritten) {
  EXPECT_EQ(LongOptionsIn("zarvent-scan --no-names --timeout=5 -- x--y `--rate N`"),
            (Names{"--no-names", "--rate", "--timeout"}));
  EXPECT_EQ(ShortOptionsIn(".BR -n \", \" --no-names -o \"x\" `-h`, a-b -xy"),
            (Names{"-h", "-n", "-o"}));
  EXPECT_EQ(ManualItems(".TP\n.BR -n \", \" --no-names\nText --alive.\n.TP\n.B 0\n").size(), 1u);
  EXPECT_EQ(LongOptionsIn(Unescaped(".BI \\-o \" file\" \"\\fR, \\fP\\-\\-output\"")),
            (Names{"--output"}));
  const std::vector<Entry> rows = HelpRows(
      "<tr><td><code>-o FILE</code>, <code>--output FILE</code></td><td>--x-y</td></tr>"
      "<tr><td>2</td><td>--alive</td></tr>");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].longs, (Names{"--output"}));
  EXPECT_EQ(rows[0].shorts, (Names{"-o"}));
  EXPECT_EQ(PageText("<b>a</b>&lt;--c&gt; &amp;lt;"), " a <--c> &lt;");
}

TEST(CliDocsTest, DocumentedFieldsAreTheFieldTables) {
  const std::string hosts = KeyList(HostFieldKeys(), "\"", ",");
  const std::string gone = KeyList(GoneFieldKeys(), "\"", ",");
  const std::string readme = Read("README.md");
  EXPECT_NE(readme.find("`{\"hosts\":[{" + hosts + "}...],\"answered\":N,\"total\":M,\"gone\":[{" +
                        gone + "}...]}`"),
            std::string::npos)
      << "README.md's JSON document should read {\"hosts\":[{" << hosts << "}...],...";
  const std::string header = KeyList(HostFieldKeys(), "", ",");
  for (const char* path : {"packaging/man/zarvent-scan.1", "packaging/man/zh_CN/zarvent-scan.1"}) {
    std::string page = Read(path);
    for (std::size_t at; (at = page.find("\\:")) != std::string::npos;) page.erase(at, 2);
    EXPECT_NE(page.find("\n.BR " + header + " "), std::string::npos) << path << ": " << header;
    EXPECT_NE(page.find("\n.BR {" + gone + "} "), std::string::npos) << path << ": " << gone;
  }
}
