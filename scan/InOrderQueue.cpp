/*
 * Parks records in one slot per target and releases the unbroken run that starts at next_.
 */
#include "InOrderQueue.h"

namespace zarvent::scan {

bool InOrderQueue::Put(std::size_t i, ResultRecord record) {
  if (i < next_ || i >= slots_.size()) return false;
  slots_[i] = std::move(record);
  // With next_ at 0, Put(1) gives false and Put(0) true; Take then returns both.
  return i == next_;
}

std::vector<ResultRecord> InOrderQueue::Take() {
  std::vector<ResultRecord> out;
  while (NextReady()) {
    out.push_back(std::move(*slots_[next_]));
    slots_[next_].reset();
    ++next_;
  }
  return out;
}

bool InOrderQueue::NextReady() const { return next_ < slots_.size() && slots_[next_].has_value(); }

}  // namespace zarvent::scan
