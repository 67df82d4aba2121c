#pragma once
// CSV fields that a spreadsheet would take for a formula. A host name, vendor
// or any other text from the network that starts with "=", "+", "-" or "@"
// (or a tab or CR, which some applications skip before looking) would be
// evaluated when the file is opened: =HYPERLINK(...) or a DDE call. The common
// defence is a leading apostrophe, which spreadsheets read as "this is text".
#include <string>
#include <string_view>

namespace zarvent::cli {

// text with "'" in front when its first character would start a formula;
// every other text unchanged.
std::string NeutralizeFormula(std::string_view text);

}  // namespace zarvent::cli
