#include "IdnName.h"

#include <idn2.h>
#include <strings.h>

#include <cstdlib>
#include <memory>

#include "PrintableText.h"

namespace zarvent::probe {
namespace {

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};
using Idn2String = std::unique_ptr<char, Idn2Free>;

bool IsAceLabel(std::string_view label) {
  return label.size() > 4 && strncasecmp(label.data(), "xn--", 4) == 0;
}

// The decoded label, or the label itself when it does not decode cleanly.
std::string DecodeLabel(std::string_view label) {
  std::string input(label);
  if (!IsAceLabel(label) || input.find('\0') != std::string::npos) return input;
  char* raw = nullptr;
  if (idn2_to_unicode_8z8z(input.c_str(), &raw, 0) != IDN2_OK) return input;
  Idn2String decoded(raw);
  // Decoding alone accepts any punycode, even one that spells control
  // characters; encoding back checks the result is a real IDNA label.
  char* rawBack = nullptr;
  if (idn2_to_ascii_8z(decoded.get(), &rawBack, IDN2_NONTRANSITIONAL) != IDN2_OK) return input;
  Idn2String back(rawBack);
  if (strcasecmp(back.get(), input.c_str()) != 0) return input;
  std::string_view text(decoded.get());
  if (text.find('.') != std::string_view::npos || !IsShownName(text)) return input;
  return std::string(text);
}

}  // namespace

std::string DecodeIdnName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t start = 0;
  // One pass over the dots; each label is looked at once.
  while (true) {
    std::size_t dot = name.find('.', start);
    std::string_view label =
        name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
    out += DecodeLabel(label);
    if (dot == std::string_view::npos) break;
    out.push_back('.');
    start = dot + 1;
  }
  return out;
}

}  // namespace zarvent::probe
