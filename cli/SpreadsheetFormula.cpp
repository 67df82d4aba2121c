/*
 * Puts an apostrophe before text whose first character is in a fixed set; empty text stays empty.
 */
#include "SpreadsheetFormula.h"

namespace zarvent::cli {

std::string NeutralizeFormula(std::string_view text) {
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos)
    return "'" + std::string(text);
  return std::string(text);
}

}  // namespace zarvent::cli
