#include "DeviceLabel.h"

#include "PrintableText.h"
#include "TextEncoding.h"

namespace zarvent::inventory {

namespace {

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
  const std::optional<std::size_t> labelLength = Utf8CodePoints(label);
  const std::optional<std::size_t> noteLength = Utf8CodePoints(note);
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
