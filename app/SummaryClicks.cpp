/*
 * Measures the pixel span of each summary part on the label and looks up which part's fact lies at
 * a given x.
 */
#include "SummaryClicks.h"

#include <QString>

namespace zarvent::app {

std::vector<PartSpan> SummaryPartSpans(const std::vector<texts::SummaryPart>& parts,
                                       const QFontMetrics& metrics) {
  std::vector<PartSpan> spans;
  QString before;
  for (const texts::SummaryPart& part : parts) {
    if (!before.isEmpty()) before += QString::fromUtf8(texts::kSummarySeparator);
    // Measuring the whole line up to here, not adding up single widths, keeps kerning and rounding
    // in step with the drawn label.
    const int left = metrics.horizontalAdvance(before);
    before += QString::fromStdString(part.text);
    spans.push_back({part.fact, left, metrics.horizontalAdvance(before)});
  }
  return spans;
}

std::optional<texts::ChangeFact> SummaryFactAt(const std::vector<PartSpan>& spans, int x) {
  for (const PartSpan& span : spans)
    if (x >= span.left && x < span.right) return span.fact;
  return std::nullopt;
}

}  // namespace zarvent::app
