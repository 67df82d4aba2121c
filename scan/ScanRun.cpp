#include "ScanRun.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <queue>
#include <unordered_map>

#include "OwnedFd.h"

namespace zarvent::scan {

struct ScanRun::State {
  ScanRequest request;
  ScanFetchers fetchers;
  probe::StopSignal stop;
  probe::OwnedFd readyFd;

  std::mutex mutex;
  std::vector<std::optional<AddressOutcome>> slots;
  // Answering targets whose facts are still being fetched.
  struct Pending {
    bool lookupsDone = false;
    bool peerDone = true;
    ResultRecord record;  // the answer's facts, then the lookups'
    probe::PeerNames peer;
  };
  std::unordered_map<std::size_t, Pending> pending;
  std::size_t nextToTake = 0;
  std::optional<std::string> failure;  // the first local failure; ends the run
  // Lookups waiting for a thread; the lowest index first, since it is the
  // one that holds up delivery.
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> lookupQueue;
  int lookupThreads = 0;
  int idleLookupThreads = 0;
  std::condition_variable lookupWake;

  void Signal() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(readyFd.fd(), &one, sizeof one);
  }

  void Fill(std::size_t i, AddressOutcome outcome) {
    std::lock_guard lock(mutex);
    FillLocked(i, std::move(outcome));
  }

  void FillLocked(std::size_t i, AddressOutcome outcome) {
    slots[i] = std::move(outcome);
    if (i == nextToTake) Signal();
  }

  // With the mutex held: once the resolver and the MAC lookup are done, and
  // the host's own answer is in or no longer needed, the facts are complete.
  void FinishIfComplete(std::size_t i) {
    auto it = pending.find(i);
    if (it == pending.end()) return;
    Pending& p = it->second;
    if (!p.lookupsDone || (!p.peerDone && p.record.name.empty())) return;
    ResultRecord record = std::move(p.record);
    if (!record.name.empty()) {
      record.nameSource = NameSource::Resolver;
    } else if (!p.peer.netbios.empty()) {
      record.name = p.peer.netbios;
      record.nameSource = NameSource::Netbios;
    } else if (!p.peer.mdns.empty()) {
      record.name = p.peer.mdns;
      record.nameSource = NameSource::Mdns;
    }
    if (fetchers.displayName && !record.name.empty())
      record.name = fetchers.displayName(record.name);
    pending.erase(it);
    FillLocked(i, AddressOutcome{i, 0, std::move(record)});
  }

  void Fail(const std::string& message) {
    {
      std::lock_guard lock(mutex);
      if (!failure) failure = message;
      Signal();
    }
    stop.raise();
    lookupWake.notify_all();
  }
};

namespace {

ResultRecord TargetRecord(const ScanTarget& target, Presence presence) {
  ResultRecord record;
  record.ip = target.ip;
  record.address = target.address;
  record.presence = presence;
  return record;
}

void LookupWorker(std::shared_ptr<ScanRun::State> s);

void QueueLookup(const std::shared_ptr<ScanRun::State>& s, std::size_t i) {
  std::unique_lock lock(s->mutex);
  s->lookupQueue.push(i);
  if (s->idleLookupThreads > 0) {
    s->lookupWake.notify_one();
    return;
  }
  if (s->lookupThreads >= std::max(1, s->request.maxLookups)) return;
  ++s->lookupThreads;
  try {
    std::thread(LookupWorker, s).detach();
  } catch (const std::system_error& e) {
    // The threads that exist take it later; with none there is nobody to.
    if (--s->lookupThreads > 0) return;
    lock.unlock();
    s->Fail(std::string("无法创建查询线程 (thread): ") + e.code().message());
  }
}

std::string LookupFailureText(const char* fact, const std::string& address,
                              const probe::SystemError& e) {
  return std::string("无法查询") + fact + " (" + address + "): " + e.Message();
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
    const ScanTarget& target = s->request.targets[i];
    lock.unlock();
    probe::LookupResult name =
        s->fetchers.hostName ? s->fetchers.hostName(target.ip) : probe::LookupResult{};
    probe::LookupResult mac =
        s->fetchers.macAddress ? s->fetchers.macAddress(target.ip) : probe::LookupResult{};
    // A lookup that could not be made here says nothing about the host:
    // showing "无" for it would report a local failure as a result.
    if (name.failure)
      s->Fail(LookupFailureText("计算机名称", target.address, *name.failure));
    else if (mac.failure)
      s->Fail(LookupFailureText("Mac地址", target.address, *mac.failure));
    else {
      const std::optional<probe::MacBytes> macBytes = probe::ParseMac(mac.value);
      std::string vendor;
      if (s->fetchers.vendorOf && macBytes) vendor = s->fetchers.vendorOf(*macBytes);
      std::lock_guard relock(s->mutex);
      ScanRun::State::Pending& p = s->pending[i];
      p.record.name = std::move(name.value);
      p.record.mac = macBytes;
      p.record.vendor = std::move(vendor);
      p.lookupsDone = true;
      s->FinishIfComplete(i);
    }
    lock.lock();
  }
  --s->lookupThreads;
}

void Sweep(const std::shared_ptr<ScanRun::State>& s) {
  std::vector<uint32_t> ips;
  ips.reserve(s->request.targets.size());
  for (const ScanTarget& t : s->request.targets) ips.push_back(t.ip);
  auto done = [&](std::size_t i, const probe::EchoResult& r) {
    if (r.status == 0) {
      const bool askPeer = static_cast<bool>(s->fetchers.peerNames);
      {
        std::lock_guard lock(s->mutex);
        ScanRun::State::Pending& p = s->pending[i];
        p.record = TargetRecord(s->request.targets[i], Presence::Answered);
        p.record.rttMs = std::chrono::duration<double, std::milli>(r.rtt).count();
        p.peerDone = !askPeer;
      }
      // Sent now, so that a silent network costs one wait for all hosts,
      // never one per host after the resolver gave up.
      if (askPeer) {
        auto done = [s, i](uint32_t, const probe::PeerNames& names) {
          std::lock_guard lock(s->mutex);
          auto it = s->pending.find(i);
          if (it == s->pending.end()) return;
          it->second.peer = names;
          it->second.peerDone = true;
          s->FinishIfComplete(i);
        };
        if (!s->fetchers.peerNames(s->request.targets[i].ip, done)) {
          std::lock_guard lock(s->mutex);
          s->pending[i].peerDone = true;
        }
      }
      QueueLookup(s, i);
      return;
    }
    s->Fill(
        i, AddressOutcome{i, r.status, TargetRecord(s->request.targets[i], Presence::Unreachable)});
  };
  if (!s->fetchers.echo) return;
  try {
    if (auto failure = s->fetchers.echo->Sweep(ips, s->request.echo, done, &s->stop))
      s->Fail("Ping失败: " + failure->Message());
  } catch (const std::exception& e) {
    s->Fail(std::string("Ping失败: ") + e.what());
  }
}

}  // namespace

ScanRun::ScanRun(ScanRequest request, ScanFetchers fetchers) : state_(std::make_shared<State>()) {
  if (state_->stop.failure()) throw ScanError("无法开始检测: " + state_->stop.failure()->Message());
  state_->readyFd.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state_->readyFd.valid())
    throw ScanError("无法开始检测: " + probe::LastSystemError("eventfd").Message());
  state_->request = std::move(request);
  state_->fetchers = std::move(fetchers);
  state_->slots.resize(state_->request.targets.size());
}

ScanRun::~ScanRun() {
  Cancel();
  if (sweeper_.joinable()) sweeper_.join();
  // Only the sweep asks the hosts. Answers still pending there hold this
  // state; without this the state would hold the querier in turn, and the
  // querier could end on its own thread with the last of them.
  state_->fetchers.peerNames = nullptr;
}

int ScanRun::AddressCount() const { return static_cast<int>(state_->request.targets.size()); }

void ScanRun::Start() {
  try {
    sweeper_ = std::thread([s = state_] { Sweep(s); });
  } catch (const std::system_error& e) {
    throw ScanError(std::string("无法开始检测 (thread): ") + e.code().message());
  }
}

void ScanRun::Cancel() {
  state_->stop.raise();
  std::lock_guard lock(state_->mutex);
  state_->lookupWake.notify_all();
  state_->Signal();
}

int ScanRun::ReadyFd() const { return state_->readyFd.fd(); }

std::vector<AddressOutcome> ScanRun::TakeReady() {
  uint64_t count;
  [[maybe_unused]] ssize_t n = read(state_->readyFd.fd(), &count, sizeof count);
  std::vector<AddressOutcome> out;
  std::lock_guard lock(state_->mutex);
  auto& s = *state_;
  if (s.failure) throw ScanError(*s.failure);
  while (s.nextToTake < s.slots.size() && s.slots[s.nextToTake]) {
    out.push_back(std::move(*s.slots[s.nextToTake]));
    s.slots[s.nextToTake].reset();
    ++s.nextToTake;
  }
  return out;
}

void ScanRun::WaitReady() const {
  pollfd fd{state_->readyFd.fd(), POLLIN, 0};
  while (!Done() && !state_->stop.raised()) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->failure || state_->slots[state_->nextToTake]) return;
    }
    poll(&fd, 1, 1000);
  }
}

bool ScanRun::Done() const {
  std::lock_guard lock(state_->mutex);
  return state_->nextToTake >= state_->slots.size();
}

}  // namespace zarvent::scan
