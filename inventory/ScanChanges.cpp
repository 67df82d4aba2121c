/*
 * Counts the new, moved and gone devices from the lists at each call, so the numbers follow later
 * changes to them; records without a history are passed over.
 */
#include "ScanChanges.h"

#include <algorithm>

namespace zarvent::inventory {

int ScanChanges::NewCount() const {
  return static_cast<int>(
      std::count_if(hosts.begin(), hosts.end(), [](const auto& h) { return h && h->isNew; }));
}

int ScanChanges::MovedCount() const {
  return static_cast<int>(std::count_if(hosts.begin(), hosts.end(),
                                        [](const auto& h) { return h && h->previousAddress; }));
}

int ScanChanges::GoneCount() const { return static_cast<int>(gone.size()) + goneLeftOut; }

}  // namespace zarvent::inventory
