#include "DeviceLabel.h"

#include <cstdint>

#include "PrintableText.h"

namespace zarvent::inventory {

namespace {

// Code points in text, nothing when it is not well-formed UTF-8 (shortest
// forms, no surrogates, at most U+10FFFF): counted before any other check,
// so an overlong text is called overlong whatever it holds.
std::optional<std::size_t> CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 1;
    char32_t c = lead;
    char32_t min = 0;
    if (lead >= 0x80) {
      if ((lead & 0xe0) == 0xc0)
        length = 2, min = 0x80, c = lead & 0x1f;
      else if ((lead & 0xf0) == 0xe0)
        length = 3, min = 0x800, c = lead & 0x0f;
      else if ((lead & 0xf8) == 0xf0)
        length = 4, min = 0x10000, c = lead & 0x07;
      else
        return std::nullopt;
      if (length > text.size() - i) return std::nullopt;
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[i + k]);
        if ((next & 0xc0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3f);
      }
      if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return std::nullopt;
    }
    i += length;
  }
  return count;
}

// Printable and without invisible characters, as a name is, but blank is
// allowed: a line of a note may be empty or spaces.
bool IsShownLine(std::string_view line) {
  return probe::IsPrintableUtf8(line) && probe::WithoutInvisible(line) == line;
}

bool IsShownNote(std::string_view note) {
  std::size_t start = 0;
  while (start <= note.size()) {
    const std::size_t end = note.find_first_of("\n\t", start);
    const std::string_view line =
        note.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!IsShownLine(line)) return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::optional<LabelProblem> CheckLabel(std::string_view label, std::string_view note) {
  const std::optional<std::size_t> labelLength = CodePoints(label);
  const std::optional<std::size_t> noteLength = CodePoints(note);
  if (!labelLength || !noteLength) return LabelProblem::NotUtf8;
  if (*labelLength > kMaxLabelCodePoints) return LabelProblem::LabelTooLong;
  if (*noteLength > kMaxNoteCodePoints) return LabelProblem::NoteTooLong;
  if (!label.empty() && !probe::IsShownName(label)) return LabelProblem::Invisible;
  if (!IsShownNote(note)) return LabelProblem::Invisible;
  return std::nullopt;
}

LabelRefused::LabelRefused(LabelProblem problem)
    : std::invalid_argument("label or note refused"), problem_(problem) {}

}  // namespace zarvent::inventory
