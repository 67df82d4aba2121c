/*
 * Builds the about text as a list of small UTF-8 strings that a window can append one at a time.
 * CutAboutText checks the web address, then lays down the five lines in order, through
 * AddCharacters where text is to appear letter by letter and as a ready piece where several
 * characters come at once. AboutPieces keeps the result for the built-in contact details.
 */
#include "AboutText.h"

#include <algorithm>
#include <stdexcept>

#include "AboutSettings.h"

namespace zarvent::about {
namespace {

// Length of the UTF-8 sequence that starts with byte b; stray bytes count as one.
std::size_t SequenceLength(unsigned char b) {
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
  if (b >= 0xC0) return 2;
  return 1;
}

void AddCharacters(std::vector<std::string>& pieces, std::string_view text) {
  while (!text.empty()) {
    // The cap is for a sequence cut off at the end of the text: remove_prefix must not be given
    // more than is left.
    const std::size_t n =
        std::min(SequenceLength(static_cast<unsigned char>(text.front())), text.size());
    pieces.emplace_back(text.substr(0, n));
    text.remove_prefix(n);
  }
}

}  // namespace

std::vector<std::string> CutAboutText(const AboutContact& contact) {
  const auto schemeEnd = contact.web.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0 || contact.web.size() <= schemeEnd + 3)
    throw std::invalid_argument("web address must be written as scheme://address");

  static constexpr std::string_view kLineBreak = "\r\n";
  std::vector<std::string> pieces;

  AddCharacters(pieces, "修改日期:2017-01-21");
  pieces.emplace_back(kLineBreak);

  AddCharacters(pieces, "联系方式:");
  AddCharacters(pieces, contact.mail);
  pieces.emplace_back(kLineBreak);

  AddCharacters(pieces, "Zarvent官网:");
  AddCharacters(pieces, contact.web.substr(0, schemeEnd + 1));  // the scheme and its colon
  pieces.emplace_back("//");
  AddCharacters(pieces, contact.web.substr(schemeEnd + 3));
  pieces.back() += kLineBreak;

  AddCharacters(pieces, "ＱＱ:");
  AddCharacters(pieces, contact.messenger1);
  pieces.emplace_back("      ");
  AddCharacters(pieces, contact.messenger2);
  pieces.emplace_back(kLineBreak);

  AddCharacters(pieces, "版本号:2.0.0.0");
  return pieces;
}

const std::vector<std::string>& AboutPieces() {
  // Cut on the first call and then shared by later ones.
  static const std::vector<std::string> pieces =
      CutAboutText({kContactMail, kWebAddress, kMessengerNumber1, kMessengerNumber2});
  return pieces;
}

}  // namespace zarvent::about
