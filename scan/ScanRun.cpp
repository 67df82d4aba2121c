#include "ScanRun.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <queue>
#include <unordered_map>
#include <variant>

#include "LocalMac.h"
#include "OwnedFd.h"

namespace zarvent::scan {

struct ScanRun::State {
  ScanRequest request;
  ScanFetchers fetchers;
  probe::StopSignal stop;
  probe::OwnedFd readyFd;

  std::mutex mutex;
  std::vector<std::optional<ResultRecord>> slots;
  // Present targets whose facts are still being fetched.
  struct Pending {
    bool lookupsDone = false;
    bool peerDone = true;
    // Lookups begun at an ARP reply wait for the echo verdict to say
    // whether the host answered.
    bool verdictKnown = true;
    ResultRecord record;  // the answer's facts, then the lookups'
    probe::PeerNames peer;
    int ttl = 0;  // of the echo answer; 0: none, or not known
  };
  std::unordered_map<std::size_t, Pending> pending;
  // Each target's distinct MACs from ARP replies, in the order they came.
  std::unordered_map<std::size_t, std::vector<MacAddress>> sightings;
  // Targets whose echo verdict has come.
  std::vector<bool> verdicts;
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

  void Fill(std::size_t i, ResultRecord record) {
    std::lock_guard lock(mutex);
    FillLocked(i, std::move(record));
  }

  void FillLocked(std::size_t i, ResultRecord record) {
    slots[i] = std::move(record);
    if (i == nextToTake) Signal();
  }

  // With the mutex held: once the resolver and the MAC lookup are done, and
  // the host's own answers are in (they say what kind of device it is, even
  // where the resolver named it), the facts are complete.
  void FinishIfComplete(std::size_t i) {
    auto it = pending.find(i);
    if (it == pending.end()) return;
    Pending& p = it->second;
    if (!p.verdictKnown || !p.lookupsDone || !p.peerDone) return;
    ResultRecord record = std::move(p.record);
    AddLateSightings(i, record);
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
    record.services = p.peer.services;
    record.kind = ClassifyDevice(FactsOf(record, p));
    pending.erase(it);
    FillLocked(i, std::move(record));
  }

  static DeviceFacts FactsOf(const ResultRecord& record, const Pending& p) {
    DeviceFacts facts;
    facts.services = p.peer.services;
    facts.netbiosWorkstation = !p.peer.netbios.empty();
    facts.netbiosFileServer = p.peer.fileServer;
    facts.netbiosDomainController = p.peer.domainController;
    // A locally set MAC has no maker to speak of.
    if (const std::optional<MacAddress> mac = record.Mac();
        mac && !probe::IsLocallyAdministered(*mac))
      facts.vendor = record.Vendor();
    if (p.ttl > 0) facts.ttl = p.ttl;
    return facts;
  }

  // With the mutex held: MACs that replied after the lookups took the list
  // (a second device answering for an answered address, say).
  void AddLateSightings(std::size_t i, ResultRecord& record) {
    auto seen = sightings.find(i);
    if (seen == sightings.end()) return;
    for (const MacAddress& mac : seen->second) {
      auto known = [&](const SeenMac& m) { return m.mac == mac; };
      if (std::any_of(record.macs.begin(), record.macs.end(), known)) continue;
      record.macs.push_back({mac, fetchers.vendorOf ? fetchers.vendorOf(mac) : std::string()});
    }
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
  record.address = target.address;
  record.ip = probe::Ipv4Address::FromNetworkOrder(target.ip);
  record.presence = presence;
  return record;
}

void LookupWorker(std::shared_ptr<ScanRun::State> s);

// Lets go of the last reference to a run's state on a thread of its own: the
// state owns the fetchers, and a peer querier among them cannot be ended on
// its own thread.
void EndElsewhere(std::shared_ptr<ScanRun::State> state) {
  try {
    std::thread([last = std::move(state)] {}).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the state is ended right here after all.
  }
}

void QueueLookup(const std::shared_ptr<ScanRun::State>& s, std::size_t i) {
  std::unique_lock lock(s->mutex);
  s->lookupQueue.push(i);
  if (s->idleLookupThreads > 0) s->lookupWake.notify_one();
  // An idle thread takes one waiting lookup, and maybe the one stuck on a
  // slow resolver: with more waiting than idle threads, another one starts.
  if (s->lookupQueue.size() <= static_cast<std::size_t>(s->idleLookupThreads)) return;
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
      // The MAC that answered the echo (the kernel's entry) first, then
      // those of the ARP replies so far.
      std::vector<MacAddress> seen;
      if (const std::optional<probe::MacAddress> macBytes = probe::ParseMac(mac.value))
        seen.push_back(*macBytes);
      {
        std::lock_guard relock(s->mutex);
        if (auto sighted = s->sightings.find(i); sighted != s->sightings.end())
          for (const MacAddress& m : sighted->second)
            if (std::find(seen.begin(), seen.end(), m) == seen.end()) seen.push_back(m);
      }
      std::vector<SeenMac> macs;
      for (const MacAddress& m : seen)
        macs.push_back({m, s->fetchers.vendorOf ? s->fetchers.vendorOf(m) : std::string()});
      {
        std::lock_guard relock(s->mutex);
        ScanRun::State::Pending& p = s->pending[i];
        p.record.name = std::move(name.value);
        p.record.macs = std::move(macs);
        p.lookupsDone = true;
        s->FinishIfComplete(i);
      }
    }
    lock.lock();
  }
  --s->lookupThreads;
}

// With the mutex held: the target's record waits for its lookups. No verdict
// yet: an ARP reply came first, and the verdict fills in the presence.
void OpenPending(ScanRun::State& s, std::size_t i, std::optional<Presence> presence,
                 const probe::EchoResult& r) {
  ScanRun::State::Pending& p = s.pending[i];
  p.record = TargetRecord(s.request.targets[i], presence.value_or(Presence::ArpOnly));
  p.verdictKnown = presence.has_value();
  if (presence == Presence::Answered) {
    p.record.rttMs = std::chrono::duration<double, std::milli>(r.rtt).count();
    p.ttl = r.ttl;
  }
  p.peerDone = !s.fetchers.peerNames;
}

// Present: the lookups start, and the host is asked for its names right
// away, so that a silent network costs one wait for all hosts, never one per
// host after the resolver gave up.
void AskAndQueue(const std::shared_ptr<ScanRun::State>& s, std::size_t i) {
  if (s->fetchers.peerNames) {
    // The querier keeps this until the host answers or its wait ends, maybe
    // after the scan: it must not keep the scan's state (and with it the
    // querier itself) alive, nor be the one to end it on the querier's thread.
    auto done = [weak = std::weak_ptr<ScanRun::State>(s), i](uint32_t,
                                                             const probe::PeerNames& names) {
      std::shared_ptr<ScanRun::State> state = weak.lock();
      if (!state) return;
      {
        std::lock_guard lock(state->mutex);
        auto it = state->pending.find(i);
        if (it != state->pending.end()) {
          it->second.peer = names;
          it->second.peerDone = true;
          state->FinishIfComplete(i);
        }
      }
      if (state.use_count() == 1) EndElsewhere(std::move(state));
    };
    if (!s->fetchers.peerNames(s->request.targets[i].ip, done)) {
      std::lock_guard lock(s->mutex);
      auto it = s->pending.find(i);
      if (it != s->pending.end()) {
        it->second.peerDone = true;
        s->FinishIfComplete(i);
      }
    }
  }
  QueueLookup(s, i);
}

void BeginLookups(const std::shared_ptr<ScanRun::State>& s, std::size_t i, Presence presence,
                  const probe::EchoResult& r) {
  {
    std::lock_guard lock(s->mutex);
    OpenPending(*s, i, presence, r);
  }
  AskAndQueue(s, i);
}

// The verdict of a target whose lookups an ARP reply began: it completes the
// record. False: the lookups have not begun, the verdict decides on them.
bool SettleEarlyLookups(ScanRun::State& s, std::size_t i, const probe::EchoResult& r) {
  std::lock_guard lock(s.mutex);
  s.verdicts[i] = true;
  auto it = s.pending.find(i);
  if (it == s.pending.end()) return false;
  ScanRun::State::Pending& p = it->second;
  p.verdictKnown = true;
  if (r.status == 0) {
    p.record.presence = Presence::Answered;
    p.record.rttMs = std::chrono::duration<double, std::milli>(r.rtt).count();
    p.ttl = r.ttl;
  }
  s.FinishIfComplete(i);
  return true;
}

// Without a prober that sees ARP: the kernel resolved each on-link target for
// our echo request, and an entry a reply confirmed since the scan began shows
// a device there. One dump serves the verdicts of a short while.
class NeighbourEvidence {
 public:
  explicit NeighbourEvidence(std::function<probe::NeighbourRead()> read)
      : read_(std::move(read)), scanStart_(Clock::now()) {}

  bool Available() const { return static_cast<bool>(read_); }

  // The MAC that proves ip present, if any; an error when the table cannot be read.
  std::variant<std::optional<MacAddress>, probe::SystemError> Find(uint32_t ip) {
    if (!entries_ || Clock::now() - readAt_ > kFreshFor) {
      probe::NeighbourRead read = read_();
      if (auto* error = std::get_if<probe::SystemError>(&read)) return *error;
      entries_ = std::move(std::get<std::vector<probe::NeighbourEntry>>(read));
      // The kernel measured the ages during the dump, before this moment.
      readAt_ = Clock::now();
    }
    // A reply to our first request comes a fraction of a millisecond after
    // the start, and the kernel stamps it in whole jiffies: its age may read
    // up to a jiffy older than the scan. One clock tick of slack keeps it.
    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::milliseconds>(readAt_ - scanStart_) + kAgeSlack;
    for (const probe::NeighbourEntry& e : *entries_) {
      if (e.address != ip || e.linkAddress.size() != 6 || !probe::IsPresenceEvidence(e, sinceStart))
        continue;
      MacAddress mac;
      std::copy(e.linkAddress.begin(), e.linkAddress.end(), mac.begin());
      return std::optional<MacAddress>(mac);
    }
    return std::optional<MacAddress>();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kFreshFor = std::chrono::milliseconds(50);
  static constexpr auto kAgeSlack = std::chrono::milliseconds(10);
  std::function<probe::NeighbourRead()> read_;
  Clock::time_point scanStart_;
  Clock::time_point readAt_;
  std::optional<std::vector<probe::NeighbourEntry>> entries_;
};

void Sweep(const std::shared_ptr<ScanRun::State>& s) {
  if (!s->fetchers.echo) return;
  probe::EchoProber& echo = *s->fetchers.echo;
  std::vector<uint32_t> ips;
  ips.reserve(s->request.targets.size());
  for (const ScanTarget& t : s->request.targets) ips.push_back(t.ip);
  const bool seesArp = echo.SeesArp();
  NeighbourEvidence neighbours(seesArp ? nullptr : s->fetchers.neighbours);
  if (seesArp) {
    echo.SetArpObserver([&](const probe::ArpSighting& seen) {
      const std::size_t i = seen.target;
      if (i >= s->request.targets.size()) return;
      {
        std::lock_guard lock(s->mutex);
        std::vector<MacAddress>& macs = s->sightings[i];
        if (std::find(macs.begin(), macs.end(), seen.mac) == macs.end()) macs.push_back(seen.mac);
        // A device holds the address: its names are looked up now rather
        // than at the end of the echo wait. Later replies only add MACs.
        if (s->verdicts[i] || s->pending.count(i)) return;
        OpenPending(*s, i, std::nullopt, {});
      }
      AskAndQueue(s, i);
    });
  }
  // Present without an echo answer: an ARP reply came for it during the scan.
  auto presentWithoutEcho = [&](std::size_t i) {
    if (seesArp) {
      std::lock_guard lock(s->mutex);
      auto it = s->sightings.find(i);
      return it != s->sightings.end() && !it->second.empty();
    }
    if (!neighbours.Available()) return false;
    auto found = neighbours.Find(s->request.targets[i].ip);
    if (auto* error = std::get_if<probe::SystemError>(&found)) {
      s->Fail("无法读取邻居表: " + error->Message());
      return false;
    }
    const auto& mac = std::get<std::optional<MacAddress>>(found);
    if (!mac) return false;
    std::lock_guard lock(s->mutex);
    s->sightings[i].push_back(*mac);
    return true;
  };
  auto done = [&](std::size_t i, const probe::EchoResult& r) {
    if (i >= s->request.targets.size() || SettleEarlyLookups(*s, i, r)) return;
    if (r.status == 0) return BeginLookups(s, i, Presence::Answered, r);
    if (presentWithoutEcho(i)) return BeginLookups(s, i, Presence::ArpOnly, r);
    s->Fill(i, TargetRecord(s->request.targets[i], Presence::Unreachable));
  };
  try {
    if (auto failure = echo.Sweep(ips, s->request.echo, done, &s->stop))
      s->Fail("Ping失败: " + failure->Message());
  } catch (const std::exception& e) {
    s->Fail(std::string("Ping失败: ") + e.what());
  }
  // The observer refers to this sweep's state.
  if (seesArp) echo.SetArpObserver(nullptr);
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
  state_->verdicts.resize(state_->request.targets.size());
}

ScanRun::~ScanRun() {
  Cancel();
  if (sweeper_.joinable()) sweeper_.join();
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

std::vector<ResultRecord> ScanRun::TakeReady() {
  uint64_t count;
  [[maybe_unused]] ssize_t n = read(state_->readyFd.fd(), &count, sizeof count);
  std::vector<ResultRecord> out;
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

std::vector<std::vector<SeenMac>> ScanRun::Sightings() const {
  std::vector<std::vector<MacAddress>> macs(state_->request.targets.size());
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& [i, seen] : state_->sightings) macs[i] = seen;
  }
  std::vector<std::vector<SeenMac>> sightings(macs.size());
  const auto& vendorOf = state_->fetchers.vendorOf;
  for (std::size_t i = 0; i < macs.size(); ++i)
    for (const MacAddress& mac : macs[i])
      sightings[i].push_back({mac, vendorOf ? vendorOf(mac) : std::string()});
  return sightings;
}

bool ScanRun::Done() const {
  std::lock_guard lock(state_->mutex);
  return state_->nextToTake >= state_->slots.size();
}

}  // namespace zarvent::scan
