#pragma once
// A stop request that a blocked poll() can wait on next to its sockets.
#include <atomic>
#include <optional>

#include "OwnedFd.h"
#include "SystemError.h"

namespace zarvent::probe {

class StopSignal {
 public:
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void raise();
  bool raised() const { return raised_.load(std::memory_order_acquire); }
  int fd() const { return fd_.fd(); }  // readable once raised
  // Set when no descriptor could be made: nothing could wait on it.
  const std::optional<SystemError>& failure() const { return failure_; }

 private:
  std::atomic<bool> raised_{false};
  OwnedFd fd_;
  std::optional<SystemError> failure_;
};

}  // namespace zarvent::probe
