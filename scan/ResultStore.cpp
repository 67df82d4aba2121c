/*
 * Keeps one scan's records and the counts drawn from them. BeginScan starts an empty list, Add
 * appends an address and counts it if it answered, and EndScan merges in late MACs and judges
 * conflicts over the full list. Reset moves only the index that Shown, Entries and ScannedCount
 * start from, so the success and fail counts carry on unchanged.
 */
#include "ResultStore.h"

#include <algorithm>
#include <utility>

#include "MacSharing.h"

namespace zarvent::scan {

void ResultStore::Reset() { shownFrom_ = records_ ? records_->size() : 0; }

void ResultStore::BeginScan() {
  records_.emplace();
  shownFrom_ = 0;
  answered_ = 0;
}

// The returned reference, like the pointers from Shown, lasts only until the next Add, which may
// move the vector's storage.
const ResultRecord& ResultStore::Add(ResultRecord record) {
  if (!records_) records_.emplace();
  if (!record.Present()) {
    // Nothing is looked up for an address nobody holds.
    ResultRecord silent;
    silent.address = std::move(record.address);
    silent.ip = record.ip;
    silent.observedAt = record.observedAt;
    record = std::move(silent);
  }
  if (record.Answered()) ++answered_;
  record.index = static_cast<int>(records_->size()) + 1;
  records_->push_back(std::move(record));
  return records_->back();
}

void ResultStore::EndScan(const std::vector<std::vector<SeenMac>>& sightings) {
  if (!records_) return;
  // Sightings are matched to records by position alone; surplus ones on either side are ignored.
  for (std::size_t i = 0; i < sightings.size() && i < records_->size(); ++i) {
    ResultRecord& record = (*records_)[i];
    if (!record.Present()) continue;
    for (const SeenMac& seen : sightings[i]) {
      if (record.macs.size() >= probe::kMaxMacsPerAddress) break;
      const auto known = [&](const SeenMac& m) { return m.mac == seen.mac; };
      if (std::none_of(record.macs.begin(), record.macs.end(), known)) record.macs.push_back(seen);
    }
  }
  // Only addresses with several MACs can join MACs or be in conflict.
  std::vector<ResultRecord*> several;
  std::vector<std::vector<MacAddress>> macs;
  for (ResultRecord& record : *records_) {
    if (record.macs.size() < 2) continue;
    // These pointers hold because no record is added before the judgements are written back, and
    // several[i] always belongs to macs[i].
    several.push_back(&record);
    std::vector<MacAddress>& list = macs.emplace_back();
    for (const SeenMac& seen : record.macs) list.push_back(seen.mac);
  }
  const std::vector<MacSharing> judged = JudgeMacSharing(macs);
  for (std::size_t i = 0; i < several.size(); ++i)
    several[i]->oneDevice = judged[i] != MacSharing::Conflict;
}

std::vector<const ResultRecord*> ResultStore::Shown() const {
  std::vector<const ResultRecord*> shown;
  if (!records_) return shown;
  for (std::size_t i = shownFrom_; i < records_->size(); ++i) shown.push_back(&(*records_)[i]);
  return shown;
}

std::vector<const ResultRecord*> ResultStore::Entries(bool answered) const {
  std::vector<const ResultRecord*> entries = Shown();
  // With answered false this also keeps ArpOnly records: present, but without an echo answer.
  std::erase_if(entries, [answered](const ResultRecord* r) { return r->Answered() != answered; });
  return entries;
}

}  // namespace zarvent::scan
