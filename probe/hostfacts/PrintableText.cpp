#include "PrintableText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zarvent::probe {
namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Unicode's format characters (category Cf: Unicode 14.0's and the Egyptian
// hieroglyph controls that 15.0 added), the code points Unicode keeps
// unassigned for more of them (default ignorable), and the fillers that draw
// nothing. Sorted, not overlapping.
constexpr std::array kInvisible = {
    CodeRange{0x00AD, 0x00AD},    // soft hyphen
    CodeRange{0x0600, 0x0605},    // Arabic number signs
    CodeRange{0x061C, 0x061C},    // Arabic letter mark
    CodeRange{0x06DD, 0x06DD},    // Arabic end of ayah
    CodeRange{0x070F, 0x070F},    // Syriac abbreviation mark
    CodeRange{0x0890, 0x0891},    // Arabic pound and piastre marks
    CodeRange{0x08E2, 0x08E2},    // Arabic disputed end of ayah
    CodeRange{0x115F, 0x1160},    // Hangul choseong and jungseong fillers
    CodeRange{0x180E, 0x180E},    // Mongolian vowel separator
    CodeRange{0x200B, 0x200F},    // zero-width space, joiners, direction marks
    CodeRange{0x202A, 0x202E},    // embeddings and overrides
    CodeRange{0x2060, 0x206F},    // word joiner, invisible operators, isolates
    CodeRange{0x2800, 0x2800},    // Braille pattern blank
    CodeRange{0x3164, 0x3164},    // Hangul filler
    CodeRange{0xFEFF, 0xFEFF},    // byte order mark
    CodeRange{0xFFA0, 0xFFA0},    // halfwidth Hangul filler
    CodeRange{0xFFF0, 0xFFFB},    // unassigned, interlinear annotation
    CodeRange{0x110BD, 0x110BD},  // Kaithi number sign
    CodeRange{0x110CD, 0x110CD},  // Kaithi number sign above
    CodeRange{0x13430, 0x1343F},  // Egyptian hieroglyph format controls
    CodeRange{0x1BCA0, 0x1BCA3},  // shorthand format controls
    CodeRange{0x1D173, 0x1D17A},  // musical symbol format controls
    CodeRange{0xE0000, 0xE00FF},  // tag characters
    CodeRange{0xE01F0, 0xE0FFF},  // unassigned default ignorable
};

bool IsInvisible(char32_t c) {
  auto after = std::upper_bound(kInvisible.begin(), kInvisible.end(), c,
                                [](char32_t v, const CodeRange& r) { return v < r.first; });
  return after != kInvisible.begin() && c <= std::prev(after)->last;
}

// Space separators (category Zs), but for the Ogham space mark, which draws a
// line.
bool IsSpace(char32_t c) {
  return c == 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool IsShownCodePoint(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
  if (c == 0x2028 || c == 0x2029) return false;
  if ((c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)) return false;
  return true;
}

// The code point starting at text[i] and its length in bytes; length 0 for a
// malformed sequence.
std::size_t DecodeAt(std::string_view text, std::size_t i, char32_t& c) {
  auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t lead = byte(i);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, min = 0x80, c = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, min = 0x800, c = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, min = 0x10000, c = lead & 0x07;
  } else {
    return 0;
  }
  if (length > text.size() - i) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3f);
  }
  if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
  return length;
}

}  // namespace

bool IsPrintableUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    std::size_t length = DecodeAt(text, i, c);
    if (length == 0 || !IsShownCodePoint(c)) return false;
    i += length;
  }
  return true;
}

bool IsShownName(std::string_view text) {
  bool drawn = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    std::size_t length = DecodeAt(text, i, c);
    if (length == 0 || !IsShownCodePoint(c) || IsInvisible(c)) return false;
    drawn = drawn || !IsSpace(c);
    i += length;
  }
  return drawn;
}

std::string WithoutInvisible(std::string_view printable) {
  std::string out;
  out.reserve(printable.size());
  for (std::size_t i = 0; i < printable.size();) {
    char32_t c = 0;
    std::size_t length = DecodeAt(printable, i, c);
    if (length == 0) length = 1;  // not UTF-8 after all: kept byte by byte, as given
    if (length == 1 || !IsInvisible(c)) out.append(printable.substr(i, length));
    i += length;
  }
  return out;
}

bool IsPrintableAscii(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace zarvent::probe
