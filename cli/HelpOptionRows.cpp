/*
 * Makes HTML table rows from the option table and puts them into a help page in place of a marker
 * line. For each option, HelpOptionRows joins the names cell to the help text, which is flowed
 * into running text and then escaped.
 */
#include "HelpOptionRows.h"

#include "OptionTable.h"

namespace zarvent::cli {
namespace {

// One pass over the input, so the ampersands of the entities it writes are not escaped again.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The cast matters where char is signed: the bytes of a Chinese character would be negative there
// and pass as ASCII.
bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// --help breaks its texts into lines for a terminal; the page flows them.
// Chinese runs on without a space, a line that ends in ASCII ("时," "9);")
// gets one.
std::string Flowed(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (!out.empty() && !line.empty() && IsAscii(out.back()) && out.back() != ' ') out += ' ';
    out += line;
    start = end + 1;
  }
  return out;
}

std::string NamesCell(const OptionSpec& option) {
  auto named = [&](const char* name) {
    std::string cell = "<code>" + Escaped(name);
    if (option.argument) cell += " " + Escaped(option.argument);
    return cell + "</code>";
  };
  std::string cell;
  if (option.shortName) cell = named(option.shortName) + ", ";
  return cell + named(option.name);
}

}  // namespace

std::string HelpOptionRows() {
  std::string rows;
  for (const OptionSpec& option : CliOptionTable())
    rows += "<tr><td>" + NamesCell(option) + "</td><td>" + Escaped(Flowed(option.help)) +
            "</td></tr>\n";
  return rows;
}

std::optional<std::string> WithHelpOptionRows(std::string_view page) {
  const std::string marker = std::string(kHelpOptionRowsMarker) + "\n";
  const std::size_t at = page.find(marker);
  // The marker must fill a whole line, newline included, and must not occur again after it.
  // Otherwise the caller gets nullopt and no page, rather than one with rows missing or a marker
  // left in.
  if (at == std::string_view::npos || (at > 0 && page[at - 1] != '\n') ||
      page.find(kHelpOptionRowsMarker, at + 1) != std::string_view::npos)
    return std::nullopt;
  std::string out(page.substr(0, at));
  out += HelpOptionRows();
  out += page.substr(at + marker.size());
  return out;
}

}  // namespace zarvent::cli
