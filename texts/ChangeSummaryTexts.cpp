/*
 * Builds a scan's summary in two steps: ChangeSummaryParts turns counts into tagged parts, and
 * JoinedSummary flattens them. The tag stays with each part, so a caller can treat facts
 * separately. Neither step keeps state.
 */
#include "ChangeSummaryTexts.h"

#include "InventoryBoundTexts.h"

namespace zarvent::texts {

namespace {

SummaryPart Counted(ChangeFact fact, const char* word, int count) {
  return {fact, std::string(word) + " " + std::to_string(count)};
}

}  // namespace

std::vector<SummaryPart> ChangeSummaryParts(const inventory::ScanChanges& changes, int conflicts) {
  std::vector<SummaryPart> parts;
  parts.push_back(Counted(ChangeFact::New, kNewWord, changes.NewCount()));
  // Zero adds no part, unlike new and gone, which are shown even as 0.
  if (const int moved = changes.MovedCount(); moved > 0)
    parts.push_back(Counted(ChangeFact::Moved, kMovedWord, moved));
  parts.push_back(Counted(ChangeFact::Gone, kGoneWord, changes.GoneCount()));
  if (conflicts > 0) parts.push_back(Counted(ChangeFact::Conflict, kConflictWord, conflicts));
  if (std::string bounds = InventoryBoundsText(changes); !bounds.empty())
    parts.push_back({ChangeFact::Bounds, std::move(bounds)});
  return parts;
}

std::string JoinedSummary(const std::vector<SummaryPart>& parts) {
  std::string text;
  for (const SummaryPart& part : parts) {
    // Keeps the line from starting with a separator; no parts give an empty string.
    if (!text.empty()) text += kSummarySeparator;
    text += part.text;
  }
  return text;
}

}  // namespace zarvent::texts
