#pragma once
// The user's own name and note for a device: plain text from the user, but
// shown beside names from the network, so checked as those are.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace zarvent::inventory {

// Counted in code points: a Chinese name is as long as a Latin one.
inline constexpr std::size_t kMaxLabelCodePoints = 64;
inline constexpr std::size_t kMaxNoteCodePoints = 1000;

// What is wrong with a label and note; the first problem found, the label's
// before the note's.
enum class LabelProblem {
  LabelTooLong,  // more than kMaxLabelCodePoints
  NoteTooLong,   // more than kMaxNoteCodePoints
  NotUtf8,       // not well-formed UTF-8
  Invisible,     // a control, invisible or direction-changing character, or
                 // a label of spaces only (probe::IsShownName's rule)
};

// Nothing when both may be stored. An empty label or note is none and
// passes. A note may hold line feeds and tabs (lines of its own); a label
// holds one line; neither holds a carriage return (an import turns CR LF
// into LF).
std::optional<LabelProblem> CheckLabel(std::string_view label, std::string_view note);

// Thrown by DeviceInventory::SetLabel for a label and note that CheckLabel
// refuses: the edges check first and word the problem themselves.
class LabelRefused : public std::invalid_argument {
 public:
  explicit LabelRefused(LabelProblem problem);
  LabelProblem Problem() const { return problem_; }

 private:
  LabelProblem problem_;
};

}  // namespace zarvent::inventory
