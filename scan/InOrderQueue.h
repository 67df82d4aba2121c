#pragma once
// Core: hands out a scan's records strictly in target order, each as soon as
// it and all before it are ready, whatever order they become ready in. Not
// locked: the scan run's mutex guards it.
#include <cstddef>
#include <optional>
#include <vector>

#include "ResultRecord.h"

namespace zarvent::scan {

class InOrderQueue {
 public:
  explicit InOrderQueue(std::size_t count = 0) : slots_(count) {}

  // Record i is ready; each index once. True when it is the next to take, so
  // that a reader waiting for it should wake.
  bool Put(std::size_t i, ResultRecord record);
  // The ready records from the next one on, in order; possibly none.
  std::vector<ResultRecord> Take();
  // Take() would give something.
  bool NextReady() const;
  // Every record has been taken.
  bool Done() const { return next_ >= slots_.size(); }
  std::size_t Count() const { return slots_.size(); }

 private:
  std::vector<std::optional<ResultRecord>> slots_;
  std::size_t next_ = 0;
};

}  // namespace zarvent::scan
