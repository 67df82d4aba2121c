#pragma once
// A stop request that a blocked poll() can wait on next to its sockets.
#include <atomic>

namespace zarvent::probe {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void raise();
  bool raised() const { return raised_.load(std::memory_order_acquire); }
  int fd() const { return fd_; }  // readable once raised

 private:
  std::atomic<bool> raised_{false};
  int fd_;
};

}  // namespace zarvent::probe
