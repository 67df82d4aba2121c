#pragma once
// The records of the last scan, read by the list, the classified view and the
// exports. Filled one address at a time, in ascending host order. Holds
// records and nothing else: every count is worked out from them.
#include <optional>
#include <vector>

#include "ResultRecord.h"

namespace zarvent::scan {

class ResultStore {
 public:
  // The results reset: no rows to export, no entries for the classified view,
  // scanned count 0. The records and the success/fail counts stay.
  void Reset();

  // A new scan: a new, empty record list.
  void BeginScan();

  // Takes one scanned address; its index is set here (the next row number).
  // Facts other than the address are dropped for an address that did not
  // answer. Returns the stored record.
  const ResultRecord& Add(ResultRecord record);
  // The scan has given its last address. sightings: by record, in the
  // scan's order, MACs seen for it by ARP that it may lack (one that
  // replied after the record was complete); they join present records.
  // Then judges, over all the scan's records, whose several MACs are one
  // multi-homed device's (JudgeMacSharing). Only the whole scan can tell: a
  // later address can show that an earlier address's two MACs are one
  // device's.
  void EndScan(const std::vector<std::vector<SeenMac>>& sightings = {});

  // None before the first scan.
  const std::optional<std::vector<ResultRecord>>& Records() const { return records_; }
  // The records added since the last reset: the rows the main export writes.
  std::vector<const ResultRecord*> Shown() const;
  // Those of them that are of one class: what the classified view lists.
  std::vector<const ResultRecord*> Entries(bool answered) const;
  int SuccessCount() const { return answered_; }
  int FailCount() const { return records_ ? static_cast<int>(records_->size()) - answered_ : 0; }
  int ScannedCount() const {
    return records_ ? static_cast<int>(records_->size() - shownFrom_) : 0;
  }

 private:
  std::optional<std::vector<ResultRecord>> records_;
  std::size_t shownFrom_ = 0;  // first record added since the last reset
  // How many records answered, kept in step with them: the observers ask for
  // the counts after every address, and a /16 has 65536 of them.
  int answered_ = 0;
};

}  // namespace zarvent::scan
