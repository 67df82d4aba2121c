#pragma once
// zarvent-scan's options as the help file lists them, made from the option
// table when the help is built, so that the help names every option the
// program takes and no other.
#include <optional>
#include <string>
#include <string_view>

namespace zarvent::cli {

// One HTML table row per option of the table, in its order: the names and
// the argument in the first cell, --help's text in the second.
std::string HelpOptionRows();

// A help page's source with its marker line replaced by HelpOptionRows();
// none when the page has not exactly one marker.
std::optional<std::string> WithHelpOptionRows(std::string_view page);

// The marker, alone on its line, where the rows go.
inline constexpr std::string_view kHelpOptionRowsMarker = "<!--zarvent-scan options-->";

}  // namespace zarvent::cli
