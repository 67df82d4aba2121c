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

// Where a question for a host can take no socket: the system's limits, which
// a question that ends gives back.
bool IsOutOfSockets(int err) {
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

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

// The questions asked of one host: its queries, the socket they go from,
// and what came back. The socket is the host's alone, so only a datagram
// from the host's address and port, to a port that no other host was told,
// with a query's id and question, is its answer.
struct Question {
  uint32_t ip = 0;
  PeerNameQuerier::Done done;
  std::array<Query, 3> queries;
  PeerNames names;
  std::unique_ptr<UdpEndpoint> socket;  // from its first send until it ends

  bool Answered() const {
    return std::all_of(queries.begin(), queries.end(), [](const Query& q) { return q.answered; });
  }
};

}  // namespace

class PeerNameQuerier::Worker {
 public:
  Worker(const PeerNameOptions& options, OwnedFd wakeFd)
      : options_(options), wakeFd_(std::move(wakeFd)) {
    options_.resends = std::clamp(options_.resends, 0, kMaxResends);
    options_.timeout = std::max(options_.timeout, std::chrono::milliseconds(1));
    // Repeats of an unanswered query spread evenly over the timeout, which
    // runs from the first; at most kMaxPeersInFlight hosts hold a socket.
    schedule_ = SendScheduler(0, {.wait = options_.timeout, .resends = options_.resends},
                              {.maxInFlight = kMaxPeersInFlight});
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
  // A socket polled, and whose question it was when polled.
  struct Polled {
    std::size_t slot;
    const UdpEndpoint* socket;
  };

  void Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_.fd(), &one, sizeof one);
  }

  void Run() {
    std::vector<uint8_t> buffer(kReceiveBuffer);
    std::vector<pollfd> fds;
    std::vector<Polled> polled;
    while (!stopping_.load()) {
      fds.assign(1, {wakeFd_.fd(), POLLIN, 0});
      polled.clear();
      for (std::size_t slot : open_) {
        const Question& q = questions_.at(slot);
        fds.push_back({q.socket->fd(), POLLIN, 0});
        polled.push_back({slot, q.socket.get()});
      }
      int rc = poll(fds.data(), fds.size(), PollTimeout());
      if (rc < 0) {
        int code = errno;
        if (code == EINTR) continue;
        return Fail(SystemError{"poll", code});
      }
      for (const pollfd& p : fds) {
        if (p.revents & POLLNVAL) return Fail(SystemError{"poll", EBADF});
      }
      // Before new questions come in: a slot that ends here is not reused
      // until then.
      for (std::size_t i = 0; i < polled.size(); ++i) Serve(polled[i], fds[i + 1].revents, buffer);
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(wakeFd_.fd(), &count, sizeof count);
        TakeQuestions();
      }
      if (auto error = SendDue()) return Fail(std::move(*error));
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
    // Both mDNS questions go to one port: their ids tell the replies apart.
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
    questions_.emplace(slot, Question{ip, std::move(done), QueriesFor(ip), {}, nullptr});
  }

  // The first queries and the resends that are due. A host's first queries
  // open its socket; where the system has none to give, the host waits for
  // another's to close, and with none open that is a failure of this machine.
  std::optional<SystemError> SendDue() {
    while (!stopping_.load()) {
      const auto now = Clock::now();
      auto send = schedule_.Next(now);
      if (!send) return std::nullopt;
      Question& q = questions_.at(send->target);
      if (!q.socket) {
        SystemError error;
        q.socket = UdpEndpoint::Open(error);
        if (!q.socket) {
          if (!IsOutOfSockets(error.err) || open_.empty()) return error;
          schedule_.Blocked(*send, now, false);
          return std::nullopt;
        }
        open_.push_back(send->target);
      }
      Send(q);
      schedule_.Sent(*send, now);
    }
    return std::nullopt;
  }

  uint16_t PortOf(const Query& query) const {
    return query.protocol == Protocol::Netbios ? options_.netbiosPort : options_.mdnsPort;
  }

  // Whatever is still unanswered goes (again); a query the system does not
  // take is as good as lost on the way, which the resends cover.
  void Send(const Question& q) {
    for (const Query& query : q.queries) {
      if (!query.answered) q.socket->SendTo(q.ip, PortOf(query), query.bytes);
    }
  }

  // What came to one question's socket; the question ends once every query
  // is answered.
  void Serve(const Polled& polled, short revents, std::vector<uint8_t>& buffer) {
    auto it = questions_.find(polled.slot);
    if (it == questions_.end() || it->second.socket.get() != polled.socket) return;
    Question& q = it->second;
    UdpEndpoint& socket = *q.socket;
    if (revents & POLLERR) {
      for (int i = 0; i < kReadsPerTurn; ++i) {
        auto refusal = socket.ReceiveRefusal(buffer);
        if (!refusal) break;
        if (refusal->ip == q.ip) TakeRefusal(q, *refusal);
      }
      socket.ClearError();
    }
    if (revents & POLLIN) {
      for (int i = 0; i < kReadsPerTurn; ++i) {
        auto datagram = socket.Receive(buffer);
        if (!datagram) break;
        if (datagram->ip == q.ip && !datagram->bytes.empty()) TakeReply(q, *datagram);
      }
    }
    if (q.Answered()) Finish(polled.slot);
  }

  // The open query of q's that the datagram answers (its protocol's port,
  // its id, its question) takes what it says.
  void TakeReply(Question& q, const UdpEndpoint::Datagram& datagram) {
    for (Query& query : q.queries) {
      if (query.answered || PortOf(query) != datagram.port) continue;
      if (query.parse(datagram.bytes, query.id, q.ip, q.names)) {
        query.answered = true;
        return;
      }
    }
  }

  // The query that the host refused (nothing listens on its port):
  // answered, with nothing. The refusal quotes the query, whose id tells
  // which.
  void TakeRefusal(Question& q, const UdpEndpoint::Refusal& refusal) {
    if (refusal.quoted.size() < 2) return;
    const auto id = static_cast<uint16_t>((refusal.quoted[0] << 8) | refusal.quoted[1]);
    for (Query& query : q.queries) {
      if (query.answered || PortOf(query) != refusal.port || query.id != id) continue;
      query.answered = true;
      return;
    }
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
      Closed(i->second);
      questions_.erase(i->second);
      schedule_.Remove(i->second);
    }
    byIp_.erase(ip);
  }

  void Finish(std::size_t slot) {
    auto it = questions_.find(slot);
    if (it == questions_.end()) return;
    Closed(slot);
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
    q.socket.reset();  // before done, which may ask again
    Call(q.done, q.ip, q.names);
  }

  // The question in slot holds no socket any more (it ends).
  void Closed(std::size_t slot) {
    auto it = std::find(open_.begin(), open_.end(), slot);
    if (it == open_.end()) return;
    *it = open_.back();
    open_.pop_back();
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
  // The slots whose question holds a socket: at most kMaxPeersInFlight.
  std::vector<std::size_t> open_;
};

PeerNameQuerierOrError PeerNameQuerier::Create(const PeerNameOptions& options) {
  SystemError error;
  // Each host gets a socket of its own when asked; one now shows whether
  // this machine gives them at all.
  if (!UdpEndpoint::Open(error)) return {nullptr, error};
  OwnedFd wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wakeFd.valid()) return {nullptr, LastSystemError("eventfd")};
  std::unique_ptr<Worker> worker;
  try {
    worker = std::make_unique<Worker>(options, std::move(wakeFd));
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
