#include "ScanRun.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <variant>

#include "FactSheets.h"
#include "HostFetchers.h"
#include "HostRecord.h"
#include "InOrderQueue.h"
#include "LookupPool.h"
#include "NeighbourEvidence.h"
#include "OwnedFd.h"

namespace zarvent::scan {

struct ScanRun::State {
  ScanRequest request;
  ScanFetchers fetchers;
  std::vector<HostFetcher> hostFetchers;
  bool anyLookup = false;  // some fetcher blocks: each present host gets a pool task
  probe::StopSignal stop;
  probe::OwnedFd readyFd;
  std::optional<LookupPool> pool;
  std::once_flag vendorsRead;

  std::mutex mutex;
  InOrderQueue rows;
  // Present targets whose facts are still coming.
  FactSheets sheets;
  // Each target's distinct MACs from ARP replies, in the order they came.
  std::unordered_map<std::size_t, std::vector<MacAddress>> sightings;
  // Targets whose echo verdict has come.
  std::vector<bool> verdicts;
  std::optional<ScanFailure> failure;  // the first local failure; ends the run

  void Signal() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(readyFd.fd(), &one, sizeof one);
  }

  void Fail(ScanFailure what) {
    {
      std::lock_guard lock(mutex);
      if (!failure) failure = std::move(what);
      Signal();
    }
    stop.raise();
    pool->Stop();
  }

  // With the mutex held: a complete sheet takes the ARP replies so far (a
  // second device answering for an answered address, say).
  void AddSightings(std::size_t i, HostFacts& facts) const {
    auto seen = sightings.find(i);
    if (seen != sightings.end()) facts.arpMacs = seen->second;
  }
};

namespace {

using State = ScanRun::State;

void AddEchoAnswer(HostFacts& facts, const probe::EchoResult& r) {
  facts.presence = Presence::Answered;
  facts.rttMs = std::chrono::duration<double, std::milli>(r.rtt).count();
  facts.ttl = r.ttl;
}

// Without the mutex: the row of target i, made of its facts.
void Deliver(State& s, std::size_t i, const HostFacts& facts) {
  ResultRecord record = RecordOf(facts, s.fetchers.vendorOf, s.fetchers.displayName);
  std::lock_guard lock(s.mutex);
  if (s.rows.Put(i, std::move(record))) s.Signal();
}

// One of the answers i's sheet waits for; the row once it completes it.
void TakeAnswer(State& s, std::size_t i, const FactAnswer& answer) {
  if (answer.failure) return s.Fail(*answer.failure);
  std::optional<HostFacts> complete;
  {
    std::lock_guard lock(s.mutex);
    complete = s.sheets.Answer(i, answer.fill);
    if (complete) s.AddSightings(i, *complete);
  }
  if (complete) Deliver(s, i, *complete);
}

// Lets go of the last reference to a run's state on a thread of its own: the
// state owns the fetchers, and a peer querier among them cannot be ended on
// its own thread.
void EndElsewhere(std::shared_ptr<State> state) {
  try {
    std::thread([last = std::move(state)] {}).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the state is ended right here after all.
  }
}

// The vendor registry is read on a lookup thread, before the host's
// lookups count, at the first host that shows a MAC: read where a sheet from
// the sweep or the querier completes, it would hold up every host those
// threads serve.
void ReadVendorsHere(State& s, std::size_t i, const std::vector<FactAnswer>& answers) {
  if (!s.fetchers.vendorOf) return;
  HostFacts shown;
  for (const FactAnswer& answer : answers)
    if (answer.fill) answer.fill(shown);
  if (!shown.neighbourMac) {
    std::lock_guard lock(s.mutex);
    const auto seen = s.sightings.find(i);
    if (seen == s.sightings.end() || seen->second.empty()) return;
  }
  std::call_once(s.vendorsRead, [&] { s.fetchers.vendorOf(MacAddress{}); });
}

// On a pool thread: the host's blocking fetchers, one after the other.
void RunLookups(State& s, std::size_t i) {
  const ScanTarget& target = s.request.targets[i];
  std::vector<FactAnswer> answers;
  for (const HostFetcher& fetcher : s.hostFetchers) {
    if (!fetcher.lookup) continue;
    if (s.stop.raised()) return;
    answers.push_back(fetcher.lookup(target));
    if (answers.back().failure) return s.Fail(*answers.back().failure);
  }
  ReadVendorsHere(s, i, answers);
  for (const FactAnswer& answer : answers) TakeAnswer(s, i, answer);
}

// Present: every fetcher starts, the questions to the host itself right
// away, so that a silent network costs one wait for all hosts, never one per
// host after the resolver gave up.
void AskFetchers(const std::shared_ptr<State>& s, std::size_t i) {
  const ScanTarget& target = s->request.targets[i];
  for (const HostFetcher& fetcher : s->hostFetchers) {
    if (!fetcher.ask) continue;
    // A fetcher keeps this until the host answers or its wait ends, maybe
    // after the scan: it must not keep the scan's state (and with it the
    // fetcher itself) alive, nor be the one to end it on the fetcher's thread.
    auto answer = [weak = std::weak_ptr<State>(s), i](FactAnswer facts) {
      std::shared_ptr<State> state = weak.lock();
      if (!state) return;
      TakeAnswer(*state, i, facts);
      if (state.use_count() == 1) EndElsewhere(std::move(state));
    };
    if (!fetcher.ask(target, answer)) TakeAnswer(*s, i, {});
  }
  if (!s->anyLookup) return;
  if (std::error_code e = s->pool->Post(i, [s, i] { RunLookups(*s, i); }))
    s->Fail({ScanStage::LookupThread, probe::SystemError{probe::step::kThread, e.value()}});
}

// With the mutex held: target i's sheet, waiting for every fetcher and, with
// no presence yet (an ARP reply came first), for the echo verdict. Complete
// at once when there is nothing to wait for.
std::optional<HostFacts> OpenSheet(State& s, std::size_t i, std::optional<Presence> presence,
                                   const probe::EchoResult& r) {
  HostFacts facts;
  facts.address = s.request.targets[i].address;
  facts.ip = probe::Ipv4Address::FromNetworkOrder(s.request.targets[i].ip);
  facts.presence = presence.value_or(Presence::ArpOnly);
  facts.observedAt = static_cast<std::int64_t>(std::time(nullptr));
  if (presence == Presence::Answered) AddEchoAnswer(facts, r);
  const int awaited = static_cast<int>(s.hostFetchers.size()) + (presence ? 0 : 1);
  std::optional<HostFacts> complete = s.sheets.Open(i, std::move(facts), awaited);
  if (complete) s.AddSightings(i, *complete);
  return complete;
}

void BeginFacts(const std::shared_ptr<State>& s, std::size_t i, Presence presence,
                const probe::EchoResult& r) {
  std::optional<HostFacts> complete;
  {
    std::lock_guard lock(s->mutex);
    complete = OpenSheet(*s, i, presence, r);
  }
  if (complete) return Deliver(*s, i, *complete);
  AskFetchers(s, i);
}

// The verdict of a target whose fetchers an ARP reply began: the last fact
// its sheet may wait for. False: the fetchers have not begun, the verdict
// decides on them.
bool SettleEarlySheet(State& s, std::size_t i, const probe::EchoResult& r) {
  std::optional<HostFacts> complete;
  {
    std::lock_guard lock(s.mutex);
    s.verdicts[i] = true;
    if (!s.sheets.IsOpen(i)) return false;
    FactFill verdict;
    if (r.status == 0) verdict = [&r](HostFacts& facts) { AddEchoAnswer(facts, r); };
    complete = s.sheets.Answer(i, verdict);
    if (complete) s.AddSightings(i, *complete);
  }
  if (complete) Deliver(s, i, *complete);
  return true;
}

// An ARP reply for target i: its MAC, and its facts fetched now rather than at
// the end of the echo wait.
void TakeSighting(const std::shared_ptr<State>& s, const probe::ArpSighting& seen) {
  const std::size_t i = seen.target;
  if (i >= s->request.targets.size()) return;
  {
    std::lock_guard lock(s->mutex);
    std::vector<MacAddress>& macs = s->sightings[i];
    // As many as the helper reports: a prober of its own that reported every
    // MAC of a device making them up would grow the record without end.
    if (macs.size() < probe::kMaxMacsPerAddress &&
        std::find(macs.begin(), macs.end(), seen.mac) == macs.end())
      macs.push_back(seen.mac);
    // Later replies only add MACs.
    if (s->verdicts[i] || s->sheets.IsOpen(i)) return;
    // Waits for the verdict at least, so never complete here.
    OpenSheet(*s, i, std::nullopt, {});
  }
  AskFetchers(s, i);
}

// What an exception out of the echo sweep was, as a failure of that stage.
ScanFailure EchoException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return {ScanStage::Echo, probe::SystemError{probe::step::kMemory, ENOMEM}};
  } catch (const std::system_error& e) {
    // The standard library's system errors the sweep can meet: its threads'.
    return {ScanStage::Echo, probe::SystemError{probe::step::kThread, e.code().value()}};
  } catch (...) {
    return {ScanStage::Echo, probe::SystemError{probe::step::kInternal}};
  }
}

void Sweep(const std::shared_ptr<State>& s) {
  if (!s->fetchers.echo) return;
  probe::EchoProber& echo = *s->fetchers.echo;
  std::vector<uint32_t> ips;
  ips.reserve(s->request.targets.size());
  for (const ScanTarget& t : s->request.targets) ips.push_back(t.ip);
  const bool seesArp = echo.SeesArp();
  NeighbourEvidence neighbours(seesArp ? nullptr : s->fetchers.neighbours);
  if (seesArp) echo.SetArpObserver([&](const probe::ArpSighting& seen) { TakeSighting(s, seen); });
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
      s->Fail({ScanStage::NeighbourTable, *error});
      return false;
    }
    const auto& mac = std::get<std::optional<MacAddress>>(found);
    if (!mac) return false;
    std::lock_guard lock(s->mutex);
    s->sightings[i].push_back(*mac);
    return true;
  };
  auto done = [&](std::size_t i, const probe::EchoResult& r) {
    if (i >= s->request.targets.size() || SettleEarlySheet(*s, i, r)) return;
    if (r.status == 0) return BeginFacts(s, i, Presence::Answered, r);
    if (presentWithoutEcho(i)) return BeginFacts(s, i, Presence::ArpOnly, r);
    HostFacts unreachable;
    unreachable.address = s->request.targets[i].address;
    unreachable.ip = probe::Ipv4Address::FromNetworkOrder(s->request.targets[i].ip);
    unreachable.observedAt = static_cast<std::int64_t>(std::time(nullptr));
    Deliver(*s, i, unreachable);
  };
  try {
    if (auto failure = echo.Sweep(ips, s->request.echo, done, &s->stop))
      s->Fail({ScanStage::Echo, *failure});
  } catch (...) {
    s->Fail(EchoException());
  }
  // The observer refers to this sweep's state.
  if (seesArp) echo.SetArpObserver(nullptr);
}

}  // namespace

ScanRun::ScanRun(ScanRequest request, ScanFetchers fetchers) : state_(std::make_shared<State>()) {
  if (state_->stop.failure()) throw ScanError({ScanStage::Start, *state_->stop.failure()});
  state_->readyFd.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state_->readyFd.valid())
    throw ScanError({ScanStage::Start, probe::LastSystemError("eventfd")});
  state_->request = std::move(request);
  state_->fetchers = std::move(fetchers);
  state_->hostFetchers = HostFetchers(state_->fetchers);
  state_->anyLookup = std::any_of(state_->hostFetchers.begin(), state_->hostFetchers.end(),
                                  [](const HostFetcher& f) { return static_cast<bool>(f.lookup); });
  state_->pool.emplace(state_->request.maxLookups);
  state_->rows = InOrderQueue(state_->request.targets.size());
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
    throw ScanError({ScanStage::Start, probe::SystemError{probe::step::kThread, e.code().value()}});
  }
}

void ScanRun::Cancel() {
  state_->stop.raise();
  state_->pool->Stop();
  std::lock_guard lock(state_->mutex);
  state_->Signal();
}

int ScanRun::ReadyFd() const { return state_->readyFd.fd(); }

std::vector<ResultRecord> ScanRun::TakeReady() {
  uint64_t count;
  [[maybe_unused]] ssize_t n = read(state_->readyFd.fd(), &count, sizeof count);
  std::lock_guard lock(state_->mutex);
  if (state_->failure) throw ScanError(*state_->failure);
  return state_->rows.Take();
}

void ScanRun::WaitReady() const {
  pollfd fd{state_->readyFd.fd(), POLLIN, 0};
  while (!Done() && !state_->stop.raised()) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->failure || state_->rows.NextReady()) return;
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
  for (std::size_t i = 0; i < macs.size(); ++i)
    sightings[i] = WithVendors(macs[i], state_->fetchers.vendorOf);
  return sightings;
}

bool ScanRun::Done() const {
  std::lock_guard lock(state_->mutex);
  return state_->rows.Done();
}

}  // namespace zarvent::scan
