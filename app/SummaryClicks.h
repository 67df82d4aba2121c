#pragma once
// Where each part of the inventory's summary line lies on its plain-text
// label, so that a click opens the list of that part's fact. The label stays
// plain text: no markup to build, nothing from outside to escape.
#include <QFontMetrics>
#include <optional>
#include <vector>

#include "ChangeSummaryTexts.h"

namespace zarvent::app {

struct PartSpan {
  texts::ChangeFact fact;
  int left = 0;   // from the label's text's left edge
  int right = 0;  // one past the part's last pixel
};

// The parts laid out as texts::JoinedSummary writes them, left to right.
std::vector<PartSpan> SummaryPartSpans(const std::vector<texts::SummaryPart>& parts,
                                       const QFontMetrics& metrics);

// The fact of the part at x (from the text's left edge); none between parts
// and beyond them.
std::optional<texts::ChangeFact> SummaryFactAt(const std::vector<PartSpan>& spans, int x);

}  // namespace zarvent::app
