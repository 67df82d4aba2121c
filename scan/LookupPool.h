#pragma once
// Core: a bounded set of threads for blocking lookups (the resolver, kernel
// tables). The task with the lowest key runs first: in a scan it is the
// lowest target, the one that holds up delivery. A thread starts whenever
// more tasks wait than threads are idle, so that no lookup waits behind
// another one's slow resolver, up to the bound; a thread with nothing to do
// for a while ends.
//
// The threads are detached on purpose: a resolver that never answers can
// hold one for its whole timeout, and neither Stop() nor the pool's end waits
// for that. A task keeps alive whatever it needs itself.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>

namespace zarvent::scan {

class LookupPool {
 public:
  using Task = std::function<void()>;

  // niceness: added to each thread's, so that lookups, which mostly wait,
  // never hold up the threads sending probes.
  explicit LookupPool(int maxThreads,
                      std::chrono::milliseconds idleEnd = std::chrono::milliseconds(200),
                      int niceness = 5);
  // Stops.
  ~LookupPool();
  LookupPool(const LookupPool&) = delete;
  LookupPool& operator=(const LookupPool&) = delete;

  // Queues task. The error of starting a thread when no thread exists to run
  // it (the task waits in vain); no error otherwise. After Stop(): dropped.
  std::error_code Post(std::size_t key, Task task);
  // Drops the waiting tasks and lets the idle threads go; running tasks end
  // on their own.
  void Stop();

  // Threads alive now.
  int Threads() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace zarvent::scan
