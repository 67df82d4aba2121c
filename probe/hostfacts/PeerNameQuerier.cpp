#include "PeerNameQuerier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <queue>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KernelRandom.h"
#include "OwnedFd.h"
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

struct Question {
  uint32_t ip;
  PeerNameQuerier::Done done;  // null: withdraw the questions open for ip
};

struct Pending {
  uint32_t ip = 0;
  PeerNameQuerier::Done done;
  uint16_t netbiosId = 0;
  uint16_t mdnsId = 0;
  uint16_t servicesId = 0;
  std::vector<uint8_t> netbiosQuery;
  std::vector<uint8_t> mdnsQuery;
  std::vector<uint8_t> servicesQuery;
  PeerNames names;
  bool netbiosAnswered = false;
  bool mdnsAnswered = false;
  bool servicesAnswered = false;

  bool Answered() const { return netbiosAnswered && mdnsAnswered && servicesAnswered; }
};

struct Timer {
  Clock::time_point at;
  uint64_t serial;
  bool deadline;  // else a resend
  bool operator>(const Timer& other) const { return at > other.at; }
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

  std::string Error() const {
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
        return Fail(CallFailureText("poll", code));
      }
      for (const pollfd& p : fds) {
        if (p.revents & POLLNVAL) return Fail(CallFailureText("poll", EBADF));
      }
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(wakeFd_.fd(), &count, sizeof count);
        TakeQuestions();
      }
      ServeSocket(*netbios_, fds[1].revents, Protocol::Netbios, buffer);
      ServeSocket(*mdns_, fds[2].revents, Protocol::Mdns, buffer);
      HandleDueTimers();
    }
  }

  int PollTimeout() const {
    if (timers_.empty()) return -1;
    auto left = timers_.top().at - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so that the timer is due when poll returns.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }

  void TakeQuestions() {
    std::vector<Question> questions;
    {
      std::lock_guard lock(mutex_);
      questions.swap(inbox_);
    }
    for (Question& q : questions) {
      if (q.done)
        Begin(q.ip, std::move(q.done));
      else
        Drop(q.ip);
    }
  }

  uint16_t NewId() { return static_cast<uint16_t>(KernelRandom()); }

  void Begin(uint32_t ip, Done done) {
    uint64_t serial = nextSerial_++;
    Pending p;
    p.ip = ip;
    p.done = std::move(done);
    p.netbiosId = NewId();
    p.mdnsId = NewId();
    // Both mDNS questions go through one socket: their ids tell the replies apart.
    do {
      p.servicesId = NewId();
    } while (p.servicesId == p.mdnsId);
    p.netbiosQuery = BuildNodeStatusQuery(p.netbiosId);
    if (auto query = BuildReversePtrQuery(ip, p.mdnsId)) {
      p.mdnsQuery = std::move(*query);
    } else {
      p.mdnsAnswered = true;  // nothing to wait for
    }
    if (auto query = BuildServiceListQuery(p.servicesId)) {
      p.servicesQuery = std::move(*query);
    } else {
      p.servicesAnswered = true;
    }
    Send(p);
    auto now = Clock::now();
    for (int k = 1; k <= options_.resends; ++k)
      timers_.push({now + options_.timeout * k / (options_.resends + 1), serial, false});
    timers_.push({now + options_.timeout, serial, true});
    byIp_.emplace(ip, serial);
    pending_.emplace(serial, std::move(p));
  }

  // Whatever is still unanswered goes (again); a query the system does not
  // take is as good as lost on the way, which the resends cover.
  void Send(const Pending& p) {
    if (!p.netbiosAnswered) netbios_->SendTo(p.ip, options_.netbiosPort, p.netbiosQuery);
    if (!p.mdnsAnswered) mdns_->SendTo(p.ip, options_.mdnsPort, p.mdnsQuery);
    if (!p.servicesAnswered) mdns_->SendTo(p.ip, options_.mdnsPort, p.servicesQuery);
  }

  void ServeSocket(UdpEndpoint& socket, short revents, Protocol protocol,
                   std::vector<uint8_t>& buffer) {
    if (revents & POLLERR) socket.ClearError();
    if (!(revents & POLLIN)) return;
    const uint16_t port = protocol == Protocol::Netbios ? options_.netbiosPort : options_.mdnsPort;
    for (int i = 0; i < kReadsPerTurn; ++i) {
      auto datagram = socket.Receive(buffer);
      if (!datagram) break;
      if (datagram->port != port || datagram->bytes.empty()) continue;
      if (auto serial = Match(*datagram, protocol)) {
        if (pending_.at(*serial).Answered()) Finish(*serial);
      }
    }
  }

  // The question that this datagram answers, whose answer it records.
  std::optional<uint64_t> Match(const UdpEndpoint::Datagram& datagram, Protocol protocol) {
    auto [first, last] = byIp_.equal_range(datagram.ip);
    for (auto it = first; it != last; ++it) {
      Pending& p = pending_.at(it->second);
      if (protocol == Protocol::Netbios && !p.netbiosAnswered) {
        if (auto status = ParseNodeStatus(datagram.bytes, p.netbiosId)) {
          p.names.netbios = std::move(status->name);
          p.names.fileServer = status->fileServer;
          p.names.domainController = status->domainController;
          p.netbiosAnswered = true;
          return it->second;
        }
      } else if (protocol == Protocol::Mdns) {
        if (!p.mdnsAnswered) {
          if (auto name = ParseReversePtrReply(datagram.bytes, p.mdnsId, p.ip)) {
            p.names.mdns = std::move(*name);
            p.mdnsAnswered = true;
            return it->second;
          }
        }
        if (!p.servicesAnswered) {
          if (auto types = ParseServiceListReply(datagram.bytes, p.servicesId)) {
            p.names.services = std::move(*types);
            p.servicesAnswered = true;
            return it->second;
          }
        }
      }
    }
    return std::nullopt;
  }

  void HandleDueTimers() {
    auto now = Clock::now();
    // Each turn removes a timer and none are added here, so this ends.
    while (!timers_.empty() && timers_.top().at <= now && !stopping_.load()) {
      Timer t = timers_.top();
      timers_.pop();
      auto it = pending_.find(t.serial);
      if (it == pending_.end()) continue;  // answered already
      if (t.deadline) {
        Finish(t.serial);
      } else {
        Send(it->second);
      }
    }
  }

  // Nothing more is sent to ip and no done runs for it; the timers of its
  // questions find nothing when they come due.
  void Drop(uint32_t ip) {
    auto [first, last] = byIp_.equal_range(ip);
    for (auto i = first; i != last; ++i) pending_.erase(i->second);
    byIp_.erase(ip);
  }

  void Finish(uint64_t serial) {
    auto it = pending_.find(serial);
    if (it == pending_.end()) return;
    Pending p = std::move(it->second);
    pending_.erase(it);
    auto [first, last] = byIp_.equal_range(p.ip);
    for (auto i = first; i != last; ++i) {
      if (i->second == serial) {
        byIp_.erase(i);
        break;
      }
    }
    Call(p.done, p.ip, p.names);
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
  void Fail(std::string error) {
    std::vector<Question> questions;
    {
      std::lock_guard lock(mutex_);
      error_ = std::move(error);
      failed_ = true;
      questions.swap(inbox_);
    }
    // Bounded: no question is added once failed_ is set.
    while (!pending_.empty()) Finish(pending_.begin()->first);
    for (Question& q : questions) Call(q.done, q.ip, PeerNames{});
  }

  PeerNameOptions options_;
  std::unique_ptr<UdpEndpoint> netbios_;
  std::unique_ptr<UdpEndpoint> mdns_;
  OwnedFd wakeFd_;
  std::thread thread_;

  mutable std::mutex mutex_;  // guards inbox_, error_, failed_
  std::vector<Question> inbox_;
  std::string error_;
  bool failed_ = false;
  std::atomic<bool> stopping_{false};

  // The thread's own.
  uint64_t nextSerial_ = 0;
  std::unordered_map<uint64_t, Pending> pending_;
  std::unordered_multimap<uint32_t, uint64_t> byIp_;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
};

PeerNameQuerierOrError PeerNameQuerier::Create(const PeerNameOptions& options) {
  PeerNameQuerierOrError result;
  auto netbios = UdpEndpoint::Open(result.error);
  if (!netbios) return result;
  auto mdns = UdpEndpoint::Open(result.error);
  if (!mdns) return result;
  OwnedFd wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wakeFd.valid()) {
    result.error = CallFailureText("eventfd", errno);
    return result;
  }
  std::unique_ptr<Worker> worker;
  try {
    worker =
        std::make_unique<Worker>(options, std::move(netbios), std::move(mdns), std::move(wakeFd));
  } catch (const std::exception& e) {
    // The random source or memory failed.
    result.error = e.what();
    return result;
  }
  try {
    worker->Start();
  } catch (const std::system_error& e) {
    result.error = CallFailureText("pthread_create", e.code().value());
    return result;
  }
  result.querier.reset(new PeerNameQuerier(std::move(worker)));
  return result;
}

PeerNameQuerier::PeerNameQuerier(std::unique_ptr<Worker> worker) : worker_(std::move(worker)) {}

PeerNameQuerier::~PeerNameQuerier() = default;

bool PeerNameQuerier::Ask(uint32_t ip, Done done) {
  if (!done) return false;  // a null done would read as a withdrawal
  return worker_->Ask(ip, std::move(done));
}

void PeerNameQuerier::Withdraw(uint32_t ip) { worker_->Withdraw(ip); }

void PeerNameQuerier::Stop() { worker_->Stop(); }

std::string PeerNameQuerier::Error() const { return worker_->Error(); }

}  // namespace zarvent::probe
