#pragma once
// The summary of what a scan changed against the inventory, one part per
// fact with one word each: "新设备 2 · 换地址 1 · 已离线 3 · IP冲突 1". Parts
// hold only counts and fixed words, never a name from outside.
#include <string>
#include <vector>

#include "ScanChanges.h"

namespace zarvent::texts {

// The facts the summary counts; Bounds is what the inventory's bounds left
// out, a note rather than a list of devices.
enum class ChangeFact { New, Moved, Gone, Conflict, Bounds };

inline constexpr char kNewWord[] = "新设备";
inline constexpr char kMovedWord[] = "换地址";
inline constexpr char kGoneWord[] = "已离线";
inline constexpr char kConflictWord[] = "IP冲突";

struct SummaryPart {
  ChangeFact fact;
  std::string text;
  bool operator==(const SummaryPart&) const = default;
};

// New and gone always; moved and conflicts only when there are any; the
// bounds' note last when there is one. conflicts: the scan's addresses held
// by more than one device.
std::vector<SummaryPart> ChangeSummaryParts(const inventory::ScanChanges& changes, int conflicts);

// The parts as one line, " · " between them.
inline constexpr char kSummarySeparator[] = " · ";
std::string JoinedSummary(const std::vector<SummaryPart>& parts);

}  // namespace zarvent::texts
