// The help file's list of options as the build writes it from the option
// table: a row for each option with its names and argument, --help's text
// flowed into one line and kept plain, put where the page's marker stands.
#include <gtest/gtest.h>

#include <algorithm>

#include "HelpOptionRows.h"
#include "OptionTable.h"

using namespace zarvent::cli;

namespace {

std::string Code(const char* name, const char* argument) {
  return "<code>" + std::string(name) + (argument ? " " + std::string(argument) : "") + "</code>";
}

}  // namespace

TEST(HelpOptionRowsTest, EveryOptionHasARowWithItsNamesAndArgument) {
  const std::string rows = HelpOptionRows();
  std::size_t previous = 0;
  for (const OptionSpec& option : CliOptionTable()) {
    SCOPED_TRACE(option.name);
    std::string names = Code(option.name, option.argument);
    if (option.shortName) names = Code(option.shortName, option.argument) + ", " + names;
    const std::size_t at = rows.find("<tr><td>" + names + "</td><td>");
    ASSERT_NE(at, std::string::npos) << rows;
    EXPECT_GE(at, previous) << "in the table's order";
    previous = at;
  }
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'),
            static_cast<std::ptrdiff_t>(CliOptionTable().size()))
      << "one line per row";
}

// --help's lines run on: Chinese without a space, after ASCII with one; its
// quotes and markup characters stay text.
TEST(HelpOptionRowsTest, HelpTextsFlowAndStayPlain) {
  const std::string rows = HelpOptionRows();
  for (const OptionSpec& option : CliOptionTable()) {
    SCOPED_TRACE(option.name);
    const std::string help = option.help;
    std::size_t start = 0;
    while (start <= help.size()) {
      std::size_t end = help.find('\n', start);
      if (end == std::string::npos) end = help.size();
      std::string line = help.substr(start, end - start);
      if (line.find_first_of("<>&\"") == std::string::npos) {
        EXPECT_NE(rows.find(line), std::string::npos) << line;
      }
      start = end + 1;
    }
  }
  EXPECT_NE(rows.find("也不询问主机提供的服务"), std::string::npos) << rows;
  EXPECT_NE(rows.find("默认 4000); 能发ARP时, 同一链路上"), std::string::npos) << rows;
  EXPECT_NE(rows.find("(每格后加&quot;|&quot;)"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("\"|\""), std::string::npos) << rows;
}

TEST(HelpOptionRowsTest, RowsTakeTheMarkersPlace) {
  const std::string marker(kHelpOptionRowsMarker);
  const auto page = WithHelpOptionRows("<table>\n" + marker + "\n</table>\n");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, "<table>\n" + HelpOptionRows() + "</table>\n");
  struct Case {
    const char* what;
    std::string page;
  };
  const Case refused[] = {
      {"no marker", "<table>\n</table>\n"},
      {"two markers", marker + "\n" + marker + "\n"},
      {"marker inside a line", "<table>" + marker + "\n"},
      {"marker without its line's end", "<table>\n" + marker},
  };
  for (const Case& c : refused) EXPECT_FALSE(WithHelpOptionRows(c.page)) << c.what;
}
