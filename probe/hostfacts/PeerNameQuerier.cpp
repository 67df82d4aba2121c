#include "PeerNameQuerier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KernelRandom.h"
#include "OwnedFd.h"
#include "SendScheduler.h"
#include "UdpEndpoint.h"

namespace zarvent::probe {
namespace {

using Clock = std::chrono::steady_clock;

// Datagrams read from one socket before the thread looks at its other duties.
constexpr int kReadsPerTurn = 64;
// Larger than any reply worth reading (mDNS allows jumbo frames).
constexpr std::size_t kReceiveBuffer = 9216;
constexpr int kMaxResends = 16;

enum class Protocol { Netbios, Mdns };

// An ask or, with a null done, a withdrawal, waiting for the thread.
struct Request {
  uint32_t ip;
  PeerNameQuerier::Done done;  // null: withdraw the questions open for ip
};

// One of the queries sent to a host.
struct Query {
  Protocol protocol = Protocol::Netbios;
  uint16_t id = 0;  // its transaction id
  std::vector<uint8_t> bytes;
  bool answered = false;
  // Takes what a reply to it says into names; false when the datagram
  // answers something else.
  bool (*parse)(std::span<const uint8_t> reply, uint16_t id, uint32_t ip,
                PeerNames& names) = nullptr;
};

bool ParseNetbiosReply(std::span<const uint8_t> reply, uint16_t id, uint32_t, PeerNames& names) {
  auto status = ParseNodeStatus(reply, id);
  if (!status) return false;
  names.netbios = std::move(status->name);
  names.fileServer = status->fileServer;
  names.domainController = status->domainController;
  return true;
}

bool ParseMdnsNameReply(std::span<const uint8_t> reply, uint16_t id, uint32_t ip,
                        PeerNames& names) {
  auto name = ParseReversePtrReply(reply, id, ip);
  if (!name) return false;
  names.mdns = std::move(*name);
  return true;
}

bool ParseServicesReply(std::span<const uint8_t> reply, uint16_t id, uint32_t, PeerNames& names) {
  auto types = ParseServiceListReply(reply, id);
  if (!types) return false;
  names.services = std::move(*types);
  return true;
}

// The questions asked of one host: its queries, and what came back.
struct Question {
  uint32_t ip = 0;
  PeerNameQuerier::Done done;
  std::array<Query, 3> queries;
  PeerNames names;

  bool Answered() const {
    return std::all_of(queries.begin(), queries.end(), [](const Query& q) { return q.answered; });
  }
};

}  // namespace

class PeerNameQuerier::Worker {
 public:
  Worker(const PeerNameOptions& options, std::unique_ptr<UdpEndpoint> netbios,
         std::unique_ptr<UdpEndpoint> mdns, OwnedFd wakeFd)
      : options_(options),
        netbios_(std::move(netbios)),
        mdns_(std::move(mdns)),
        wakeFd_(std::move(wakeFd)) {
    options_.resends = std::clamp(options_.resends, 0, kMaxResends);
    options_.timeout = std::max(options_.timeout, std::chrono::milliseconds(1));
    // Repeats of an unanswered query spread evenly over the timeout, which
    // runs from the first.
    schedule_ = SendScheduler(0, {.wait = options_.timeout, .resends = options_.resends}, {});
  }

  ~Worker() { Stop(); }

  void Start() {
    thread_ = std::thread([this] { Run(); });
  }

  bool Ask(uint32_t ip, Done done) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_.load() || failed_) return false;
      inbox_.push_back({ip, std::move(done)});
    }
    Wake();
    return true;
  }

  void Withdraw(uint32_t ip) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_.load() || failed_) return;
      inbox_.push_back({ip, nullptr});
    }
    Wake();
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_.store(true);
    }
    Wake();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  std::optional<SystemError> Error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  void Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_.fd(), &one, sizeof one);
  }

  void Run() {
    std::vector<uint8_t> buffer(kReceiveBuffer);
    while (!stopping_.load()) {
      pollfd fds[3] = {
          {wakeFd_.fd(), POLLIN, 0}, {netbios_->fd(), POLLIN, 0}, {mdns_->fd(), POLLIN, 0}};
      int rc = poll(fds, 3, PollTimeout());
      if (rc < 0) {
        int code = errno;
        if (code == EINTR) continue;
        return Fail(SystemError{"poll", code});
      }
      for (const pollfd& p : fds) {
        if (p.revents & POLLNVAL) return Fail(SystemError{"poll", EBADF});
      }
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(wakeFd_.fd(), &count, sizeof count);
        TakeQuestions();
        SendDue();
      }
      ServeSocket(*netbios_, fds[1].revents, Protocol::Netbios, buffer);
      ServeSocket(*mdns_, fds[2].revents, Protocol::Mdns, buffer);
      SendDue();
      FinishExpired();
    }
  }

  int PollTimeout() {
    const auto now = Clock::now();
    const auto wake = schedule_.NextWake(now);
    if (!wake) return -1;
    auto left = *wake - now;
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so that the timer is due when poll returns.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }

  void TakeQuestions() {
    std::vector<Request> questions;
    {
      std::lock_guard lock(mutex_);
      questions.swap(inbox_);
    }
    for (Request& q : questions) {
      if (q.done)
        Begin(q.ip, std::move(q.done));
      else
        Drop(q.ip);
    }
  }

  uint16_t NewId() { return static_cast<uint16_t>(KernelRandom()); }

  // The queries for ip, each with its own transaction id; one that cannot
  // be built counts as answered, as there is nothing to wait for.
  std::array<Query, 3> QueriesFor(uint32_t ip) {
    const uint16_t netbiosId = NewId(), mdnsId = NewId();
    // Both mDNS questions go through one socket: their ids tell the replies apart.
    uint16_t servicesId;
    do {
      servicesId = NewId();
    } while (servicesId == mdnsId);
    auto built = [](std::optional<std::vector<uint8_t>> bytes, Query query) {
      query.answered = !bytes;
      if (bytes) query.bytes = std::move(*bytes);
      return query;
    };
    return {Query{Protocol::Netbios, netbiosId, BuildNodeStatusQuery(netbiosId), false,
                  ParseNetbiosReply},
            built(BuildReversePtrQuery(ip, mdnsId),
                  {Protocol::Mdns, mdnsId, {}, false, ParseMdnsNameReply}),
            built(BuildServiceListQuery(servicesId),
                  {Protocol::Mdns, servicesId, {}, false, ParseServicesReply})};
  }

  void Begin(uint32_t ip, Done done) {
    const std::size_t slot = schedule_.Add();
    schedule_.Release(slot);
    byIp_.emplace(ip, slot);
    questions_.emplace(slot, Question{ip, std::move(done), QueriesFor(ip), {}});
  }

  // The first queries and the resends that are due.
  void SendDue() {
    while (!stopping_.load()) {
      auto send = schedule_.Next(Clock::now());
      if (!send) return;
      Send(questions_.at(send->target));
      schedule_.Sent(*send, Clock::now());
    }
  }

  // Whatever is still unanswered goes (again); a query the system does not
  // take is as good as lost on the way, which the resends cover.
  void Send(const Question& q) {
    for (const Query& query : q.queries) {
      if (query.answered) continue;
      const bool netbios = query.protocol == Protocol::Netbios;
      (netbios ? *netbios_ : *mdns_)
          .SendTo(q.ip, netbios ? options_.netbiosPort : options_.mdnsPort, query.bytes);
    }
  }

  void ServeSocket(UdpEndpoint& socket, short revents, Protocol protocol,
                   std::vector<uint8_t>& buffer) {
    const uint16_t port = protocol == Protocol::Netbios ? options_.netbiosPort : options_.mdnsPort;
    if (revents & POLLERR) {
      for (int i = 0; i < kReadsPerTurn; ++i) {
        auto refusal = socket.ReceiveRefusal(buffer);
        if (!refusal) break;
        if (refusal->port != port) continue;
        if (auto slot = MatchRefusal(*refusal, protocol)) {
          if (questions_.at(*slot).Answered()) Finish(*slot);
        }
      }
      socket.ClearError();
    }
    if (!(revents & POLLIN)) return;
    for (int i = 0; i < kReadsPerTurn; ++i) {
      auto datagram = socket.Receive(buffer);
      if (!datagram) break;
      if (datagram->port != port || datagram->bytes.empty()) continue;
      if (auto slot = Match(*datagram, protocol)) {
        if (questions_.at(*slot).Answered()) Finish(*slot);
      }
    }
  }

  // The question that this datagram answers, whose answer it records.
  std::optional<std::size_t> Match(const UdpEndpoint::Datagram& datagram, Protocol protocol) {
    auto [first, last] = byIp_.equal_range(datagram.ip);
    for (auto it = first; it != last; ++it) {
      Question& q = questions_.at(it->second);
      for (Query& query : q.queries) {
        if (query.protocol != protocol || query.answered) continue;
        if (query.parse(datagram.bytes, query.id, q.ip, q.names)) {
          query.answered = true;
          return it->second;
        }
      }
    }
    return std::nullopt;
  }

  // The query that a host refused (nothing listens on its port): answered,
  // with nothing. The refusal quotes the query, whose id tells which.
  std::optional<std::size_t> MatchRefusal(const UdpEndpoint::Refusal& refusal, Protocol protocol) {
    if (refusal.quoted.size() < 2) return std::nullopt;
    const auto id = static_cast<uint16_t>((refusal.quoted[0] << 8) | refusal.quoted[1]);
    auto [first, last] = byIp_.equal_range(refusal.ip);
    for (auto it = first; it != last; ++it) {
      for (Query& query : questions_.at(it->second).queries) {
        if (query.protocol != protocol || query.answered || query.id != id) continue;
        query.answered = true;
        return it->second;
      }
    }
    return std::nullopt;
  }

  void FinishExpired() {
    for (std::size_t slot : schedule_.Expired(Clock::now())) {
      if (stopping_.load()) return;
      Finish(slot);
    }
  }

  // Nothing more is sent to ip and no done runs for it; the timers of its
  // questions find nothing when they come due.
  void Drop(uint32_t ip) {
    auto [first, last] = byIp_.equal_range(ip);
    for (auto i = first; i != last; ++i) {
      questions_.erase(i->second);
      schedule_.Remove(i->second);
    }
    byIp_.erase(ip);
  }

  void Finish(std::size_t slot) {
    auto it = questions_.find(slot);
    if (it == questions_.end()) return;
    Question q = std::move(it->second);
    questions_.erase(it);
    schedule_.Remove(slot);
    auto [first, last] = byIp_.equal_range(q.ip);
    for (auto i = first; i != last; ++i) {
      if (i->second == slot) {
        byIp_.erase(i);
        break;
      }
    }
    Call(q.done, q.ip, q.names);
  }

  void Call(const Done& done, uint32_t ip, const PeerNames& names) {
    if (stopping_.load() || !done) return;
    try {
      done(ip, names);
    } catch (...) {
      // The caller's failure; the other questions still get their answers.
    }
  }

  // A failure of this machine: the thread ends, and every question asked so
  // far is done with what came.
  void Fail(SystemError error) {
    std::vector<Request> questions;
    {
      std::lock_guard lock(mutex_);
      error_ = std::move(error);
      failed_ = true;
      questions.swap(inbox_);
    }
    // Bounded: no question is added once failed_ is set.
    while (!questions_.empty()) Finish(questions_.begin()->first);
    for (Request& q : questions) Call(q.done, q.ip, PeerNames{});
  }

  PeerNameOptions options_;
  std::unique_ptr<UdpEndpoint> netbios_;
  std::unique_ptr<UdpEndpoint> mdns_;
  OwnedFd wakeFd_;
  std::thread thread_;

  mutable std::mutex mutex_;  // guards inbox_, error_, failed_
  std::vector<Request> inbox_;
  std::optional<SystemError> error_;
  bool failed_ = false;
  std::atomic<bool> stopping_{false};

  // The thread's own: the open questions by their slot in the schedule.
  SendScheduler schedule_{0, {}, {}};
  std::unordered_map<std::size_t, Question> questions_;
  std::unordered_multimap<uint32_t, std::size_t> byIp_;
};

PeerNameQuerierOrError PeerNameQuerier::Create(const PeerNameOptions& options) {
  SystemError error;
  auto netbios = UdpEndpoint::Open(error);
  if (!netbios) return {nullptr, error};
  auto mdns = UdpEndpoint::Open(error);
  if (!mdns) return {nullptr, error};
  OwnedFd wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wakeFd.valid()) return {nullptr, LastSystemError("eventfd")};
  std::unique_ptr<Worker> worker;
  try {
    worker =
        std::make_unique<Worker>(options, std::move(netbios), std::move(mdns), std::move(wakeFd));
  } catch (const std::bad_alloc&) {
    return {nullptr, SystemError{step::kMemory, ENOMEM}};
  }
  try {
    worker->Start();
  } catch (const std::system_error& e) {
    return {nullptr, SystemError{step::kThread, e.code().value()}};
  }
  return {std::unique_ptr<PeerNameQuerier>(new PeerNameQuerier(std::move(worker))), {}};
}

PeerNameQuerier::PeerNameQuerier(std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}

PeerNameQuerier::~PeerNameQuerier() = default;

bool PeerNameQuerier::Ask(uint32_t ip, Done done) {
  if (!done) return false;  // a null done would read as a withdrawal
  return worker_->Ask(ip, std::move(done));
}

void PeerNameQuerier::Withdraw(uint32_t ip) { worker_->Withdraw(ip); }

void PeerNameQuerier::Stop() { worker_->Stop(); }

std::optional<SystemError> PeerNameQuerier::Error() const { return worker_->Error(); }

}  // namespace zarvent::probe
