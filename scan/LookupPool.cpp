#include "LookupPool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace zarvent::scan {

struct LookupPool::Shared {
  int maxThreads = 1;
  std::chrono::milliseconds idleEnd;
  int niceness = 0;
  std::mutex mutex;
  std::condition_variable wake;
  // By key; equal keys in the order they came.
  std::multimap<std::size_t, Task> tasks;
  int threads = 0;
  int idle = 0;
  bool stopped = false;
};

namespace {

void Work(std::shared_ptr<LookupPool::Shared> s) {
  if (s->niceness != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), s->niceness);
  std::unique_lock lock(s->mutex);
  while (!s->stopped) {
    if (s->tasks.empty()) {
      ++s->idle;
      const bool woken =
          s->wake.wait_for(lock, s->idleEnd, [&] { return !s->tasks.empty() || s->stopped; });
      --s->idle;
      if (!woken) break;  // nothing more came: let the thread go
      continue;
    }
    LookupPool::Task task = std::move(s->tasks.begin()->second);
    s->tasks.erase(s->tasks.begin());
    lock.unlock();
    task();
    // Outside the lock: the task may hold the last reference to the pool's
    // owner, whose end stops the pool.
    task = nullptr;
    lock.lock();
  }
  --s->threads;
}

}  // namespace

LookupPool::LookupPool(int maxThreads, std::chrono::milliseconds idleEnd, int niceness)
    : shared_(std::make_shared<Shared>()) {
  shared_->maxThreads = std::max(1, maxThreads);
  shared_->idleEnd = idleEnd;
  shared_->niceness = niceness;
}

LookupPool::~LookupPool() { Stop(); }

std::error_code LookupPool::Post(std::size_t key, Task task) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopped) return {};
  shared_->tasks.emplace(key, std::move(task));
  if (shared_->idle > 0) shared_->wake.notify_one();
  // An idle thread takes one waiting task, maybe the one stuck behind a slow
  // resolver: with more waiting than idle threads, another one starts.
  if (shared_->tasks.size() <= static_cast<std::size_t>(shared_->idle)) return {};
  if (shared_->threads >= shared_->maxThreads) return {};
  ++shared_->threads;
  try {
    std::thread(Work, shared_).detach();
  } catch (const std::system_error& e) {
    // The threads that exist take it later; with none there is nobody to.
    if (--shared_->threads > 0) return {};
    return e.code();
  }
  return {};
}

void LookupPool::Stop() {
  std::multimap<std::size_t, Task> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    dropped.swap(shared_->tasks);
    shared_->wake.notify_all();
  }
  // Here, unlocked: a dropped task may hold the last reference to the owner.
}

int LookupPool::Threads() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

}  // namespace zarvent::scan
