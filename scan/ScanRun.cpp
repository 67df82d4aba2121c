#include "ScanRun.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <queue>

namespace zarvent::scan {

std::string AddressText(const std::string& prefix, int host) {
  return prefix + "." + std::to_string(host);
}

struct ScanRun::State {
  ScanRequest request;
  ScanFetchers fetchers;
  probe::StopSignal stop;
  int readyFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  std::mutex mutex;
  std::vector<std::optional<AddressOutcome>> slots;
  std::size_t nextToTake = 0;
  // Lookups waiting for a thread; the lowest host first, since it is the one
  // that holds up delivery.
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> lookupQueue;
  int lookupThreads = 0;
  int idleLookupThreads = 0;
  std::condition_variable lookupWake;

  ~State() { close(readyFd); }

  void Signal() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(readyFd, &one, sizeof one);
  }

  void Fill(std::size_t i, AddressOutcome outcome) {
    std::lock_guard lock(mutex);
    slots[i] = std::move(outcome);
    if (i == nextToTake) Signal();
  }
};

namespace {

void LookupWorker(std::shared_ptr<ScanRun::State> s);

void QueueLookup(const std::shared_ptr<ScanRun::State>& s, std::size_t i) {
  std::lock_guard lock(s->mutex);
  s->lookupQueue.push(i);
  if (s->idleLookupThreads > 0) {
    s->lookupWake.notify_one();
  } else if (s->lookupThreads < std::max(1, s->request.maxLookups)) {
    ++s->lookupThreads;
    try {
      std::thread(LookupWorker, s).detach();
    } catch (const std::system_error&) {
      --s->lookupThreads;  // the threads that exist take it later
    }
  }
}

// Detached on purpose: a resolver that never answers can hold a thread for its
// whole timeout, and cancelling a scan must not wait for that.
void LookupWorker(std::shared_ptr<ScanRun::State> s) {
  // The sweep's burst of requests comes first; lookups only wait on the
  // resolver anyway.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
  std::unique_lock lock(s->mutex);
  for (;;) {
    if (s->stop.raised()) break;
    if (s->lookupQueue.empty()) {
      ++s->idleLookupThreads;
      bool woken = s->lookupWake.wait_for(lock, std::chrono::milliseconds(200), [&] {
        return !s->lookupQueue.empty() || s->stop.raised();
      });
      --s->idleLookupThreads;
      if (!woken) break;  // nothing more came: let the thread go
      continue;
    }
    std::size_t i = s->lookupQueue.top();
    s->lookupQueue.pop();
    AddressOutcome outcome{s->request.start + static_cast<int>(i),
                           AddressText(s->request.prefix, s->request.start + static_cast<int>(i)),
                           0, "", ""};
    lock.unlock();
    outcome.name = s->fetchers.hostName ? s->fetchers.hostName(outcome.address) : "无";
    outcome.mac = s->fetchers.macAddress ? s->fetchers.macAddress(outcome.address) : "无";
    s->Fill(i, std::move(outcome));
    lock.lock();
  }
  --s->lookupThreads;
}

}  // namespace

ScanRun::ScanRun(ScanRequest request, ScanFetchers fetchers) : state_(std::make_shared<State>()) {
  state_->request = std::move(request);
  state_->fetchers = std::move(fetchers);
  state_->slots.resize(static_cast<std::size_t>(AddressCount()));
}

ScanRun::~ScanRun() {
  Cancel();
  if (sweeper_.joinable()) sweeper_.join();
}

int ScanRun::AddressCount() const {
  return std::max(0, state_->request.end - state_->request.start + 1);
}

void ScanRun::Start() {
  sweeper_ = std::thread([s = state_] {
    std::vector<uint32_t> targets;
    for (int n = s->request.start; n <= s->request.end; ++n)
      targets.push_back(inet_addr(AddressText(s->request.prefix, n).c_str()));
    auto done = [&](std::size_t i, const probe::EchoResult& r) {
      if (r.status == 0) {
        QueueLookup(s, i);
        return;
      }
      int host = s->request.start + static_cast<int>(i);
      s->Fill(i, AddressOutcome{host, AddressText(s->request.prefix, host), r.status, "无", "无"});
    };
    if (s->fetchers.echo) s->fetchers.echo->sweep(targets, s->request.echo, done, &s->stop);
  });
}

void ScanRun::Cancel() {
  state_->stop.raise();
  std::lock_guard lock(state_->mutex);
  state_->lookupWake.notify_all();
  state_->Signal();
}

int ScanRun::ReadyFd() const { return state_->readyFd; }

std::vector<AddressOutcome> ScanRun::TakeReady() {
  uint64_t count;
  [[maybe_unused]] ssize_t n = read(state_->readyFd, &count, sizeof count);
  std::vector<AddressOutcome> out;
  std::lock_guard lock(state_->mutex);
  auto& s = *state_;
  while (s.nextToTake < s.slots.size() && s.slots[s.nextToTake]) {
    out.push_back(std::move(*s.slots[s.nextToTake]));
    s.slots[s.nextToTake].reset();
    ++s.nextToTake;
  }
  return out;
}

void ScanRun::WaitReady() const {
  pollfd fd{state_->readyFd, POLLIN, 0};
  while (!Done() && !state_->stop.raised()) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->slots[state_->nextToTake]) return;
    }
    poll(&fd, 1, 1000);
  }
}

bool ScanRun::Done() const {
  std::lock_guard lock(state_->mutex);
  return state_->nextToTake >= state_->slots.size();
}

}  // namespace zarvent::scan
