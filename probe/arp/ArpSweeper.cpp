#include "ArpSweeper.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "ArpPacket.h"
#include "EchoProber.h"
#include "SendScheduler.h"

namespace zarvent::probe {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSendsPerTurn = 16;
constexpr int kMaxReadsPerTurn = 4096;
// Room for a /24's answers several times over (the kernel counts each
// frame's whole buffer, about 1 KiB).
constexpr int kReceiveBuffer = 1 << 20;
// A full send queue frees itself within microseconds on a live link; one that
// stays full this long is a link that does not send.
constexpr auto kMaxSendWait = std::chrono::seconds(2);
constexpr std::size_t kBufferSize = 2048;

std::optional<SystemError> CheckSocket(int fd) {
  int domain = 0, type = 0;
  socklen_t len = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0)
    return LastSystemError("ARP socket");
  len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return LastSystemError("ARP socket");
  if (domain != AF_PACKET || type != SOCK_DGRAM)
    return SystemError{step::kArpNotPacketSocket, EINVAL};
  return std::nullopt;
}

// What a target has said: whether it answered, and each MAC it answered with.
struct ArpTarget {
  bool answered = false;
  std::vector<MacAddress> macs;
};

class ArpRun {
 public:
  ArpRun(int fd, SendBudget* budget, SharedRequestPace* pace, const LinkEndpoint& link,
         std::span<const uint32_t> targets, std::span<const uint32_t> senders,
         const ArpSweepSettings& settings, const ArpSweeper::AnswerFn& answer,
         const ArpSweeper::SilentFn& silent, const StopSignal* stop, const StopSignal* finish)
      : fd_(fd),
        link_(link),
        targets_(targets),
        senders_(senders),
        answer_(answer),
        silent_(silent),
        stop_(stop),
        finish_(finish),
        resendAfter_(std::max(settings.resendAfterMs, 0)),
        listen_(std::max(settings.listenMs, 0)),
        ownPace_(ArpRequestRate(settings)),
        // The second request's answer is listened for from when it went.
        schedule_(targets.size(),
                  {.wait = listen_, .resends = 1, .resendEvery = resendAfter_, .fromLast = true},
                  {.sharedPace = pace ? pace : &ownPace_,
                   .budget = budget,
                   .cost = ArpRequestCost(),
                   .maxBlocked = kMaxSendWait}),
        said_(targets.size()),
        buffer_(kBufferSize) {
    for (std::size_t i = 0; i < targets.size(); ++i) indexOf_.emplace(targets[i], i);
  }

  std::optional<SystemError> Run() {
    if (auto bad = CheckSocket(fd_)) return bad;
    if (!senders_.empty() && senders_.size() != targets_.size())
      return SystemError{step::kArpSenderPerTarget, EINVAL};
    sockaddr_ll here{};
    here.sll_family = AF_PACKET;
    here.sll_protocol = htons(ETH_P_ARP);
    here.sll_ifindex = link_.interfaceIndex;
    // A link whose devices answer each request several times (a conflict, a
    // device answering from made-up MACs) would overflow the default queue
    // within one turn of sends; a lost answer costs its target a second
    // request and the scan half a second. A hint: the system's limit
    // applies, unless the socket was given more when it was opened.
    int have = 0;
    socklen_t haveLen = sizeof have;
    if (getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &have, &haveLen) != 0 || have < 2 * kReceiveBuffer)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0)
      return LastSystemError(step::kArpBind, link_.interface);
    Drain();
    if (targets_.empty()) return std::nullopt;
    schedule_.ReleaseAll();
    for (;;) {
      if (stop_ && stop_->raised()) return std::nullopt;
      if (finish_ && finish_->raised()) return ReadAll();
      if (auto failure = SendDue()) return failure;
      if (auto failure = ReadAll()) return failure;
      const auto now = Clock::now();
      // Targets whose second request's window has ended without an answer.
      for (std::size_t target : schedule_.Expired(now))
        if (silent_) silent_(target);
      if (schedule_.Idle()) {
        // Answers, a second MAC among them, count until the last request's
        // window and the last planned second request's time have passed.
        if (!endAt_)
          endAt_ = std::max(schedule_.lastSent() + listen_,
                            schedule_[targets_.size() - 1].first + resendAfter_);
        if (now >= *endAt_) return std::nullopt;
      }
      // Sleep until the next thing due: a request, the pace, a window's end.
      std::optional<Clock::time_point> wake = schedule_.NextWake(now);
      if (endAt_ && (!wake || *endAt_ < *wake)) wake = endAt_;
      if (wake && *wake <= now && !schedule_.blocked()) continue;
      if (auto failure = Wait(wake)) return failure;
    }
  }

 private:
  uint32_t SenderOf(std::size_t target) const {
    return senders_.empty() ? link_.address : senders_[target];
  }

  // Second requests that are due first, then first requests, as the pace
  // and the budget allow; a failure that ends the sweep.
  std::optional<SystemError> SendDue() {
    for (int n = 0; n < kSendsPerTurn; ++n) {
      const auto request = schedule_.Next(Clock::now());
      if (!request) return std::nullopt;
      const std::size_t target = request->target;
      auto packet = BuildArpRequest(link_.mac, SenderOf(target), targets_[target]);
      sockaddr_ll to{};
      to.sll_family = AF_PACKET;
      to.sll_protocol = htons(ETH_P_ARP);
      to.sll_ifindex = link_.interfaceIndex;
      to.sll_halen = 6;
      std::fill_n(to.sll_addr, 6, 0xff);
      if (sendto(fd_, packet.data(), packet.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) >= 0) {
        schedule_.Sent(*request, Clock::now());
        // An answer that came before the first request leaves no second one.
        if (said_[target].answered) schedule_.Done(target);
        continue;
      }
      const int err = errno;
      if (IsSendQueueFull(err) && schedule_.Blocked(*request, Clock::now())) return std::nullopt;
      schedule_.GiveUp(*request);
      return SystemError{step::kArpSend, err, link_.interface};
    }
    return std::nullopt;
  }

  // Replies queued before this sweep answered somebody else's questions.
  void Drain() {
    for (int n = 0;
         n < kMaxReadsPerTurn && recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT) >= 0;
         ++n) {
    }
  }

  std::optional<SystemError> ReadAll() {
    for (int n = 0; n < kMaxReadsPerTurn; ++n) {
      sockaddr_ll from{};
      socklen_t fromLen = sizeof from;
      ssize_t got = recvfrom(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        if (errno == EINTR) continue;
        return LastSystemError(step::kArpReceive, link_.interface);
      }
      if (from.sll_pkttype == PACKET_OUTGOING || from.sll_ifindex != link_.interfaceIndex ||
          from.sll_protocol != htons(ETH_P_ARP))
        continue;
      const std::span<const uint8_t> payload(buffer_.data(), static_cast<std::size_t>(got));
      // The reply names its sender first; it must then be addressed to the
      // address we asked that target from.
      if (payload.size() < kArpPacketSize) continue;
      uint32_t senderIp;
      std::memcpy(&senderIp, payload.data() + 14, sizeof senderIp);
      auto it = indexOf_.find(senderIp);
      if (it == indexOf_.end()) continue;
      auto reply = ParseArpReply(payload, SenderOf(it->second));
      if (!reply) continue;
      Record(it->second, reply->senderMac);
    }
    return std::nullopt;
  }

  void Record(std::size_t target, const MacAddress& mac) {
    ArpTarget& said = said_[target];
    if (!said.answered) {
      said.answered = true;
      // Not before its first request: another holder of the address may
      // answer only that.
      if (schedule_[target].phase == SendScheduler::Phase::InFlight) schedule_.Done(target);
    }
    auto& seen = said.macs;
    if (seen.size() >= kMaxMacsPerAddress || std::find(seen.begin(), seen.end(), mac) != seen.end())
      return;
    seen.push_back(mac);
    answer_(ArpAnswer{target, targets_[target], mac});
  }

  std::optional<SystemError> Wait(std::optional<Clock::time_point> wake) {
    pollfd fds[3] = {{fd_, POLLIN, 0},
                     {stop_ ? stop_->fd() : -1, POLLIN, 0},
                     {finish_ ? finish_->fd() : -1, POLLIN, 0}};
    auto timeout = PpollTimeout(wake);
    if (ppoll(fds, 3, timeout ? &*timeout : nullptr, nullptr) < 0 && errno != EINTR)
      return LastSystemError("ppoll");
    return std::nullopt;
  }

  int fd_;
  const LinkEndpoint& link_;
  std::span<const uint32_t> targets_;
  std::span<const uint32_t> senders_;
  const ArpSweeper::AnswerFn& answer_;
  const ArpSweeper::SilentFn& silent_;
  const StopSignal* stop_;
  const StopSignal* finish_;
  const std::chrono::milliseconds resendAfter_;
  const std::chrono::milliseconds listen_;
  SharedRequestPace ownPace_;  // unless the sweep is given one
  SendScheduler schedule_;
  std::unordered_map<uint32_t, std::size_t> indexOf_;  // first index of each address
  std::vector<ArpTarget> said_;
  std::optional<Clock::time_point> endAt_;
  std::vector<uint8_t> buffer_;
};

}  // namespace

int ArpRequestRate(const ArpSweepSettings& settings) {
  const int rate = settings.requestsPerSecond;
  return rate > 0 && rate < kMaxArpRequestsPerSecond ? rate : kMaxArpRequestsPerSecond;
}

std::optional<SystemError> ArpSweeper::Sweep(const LinkEndpoint& link,
                                             std::span<const uint32_t> targets,
                                             std::span<const uint32_t> senders,
                                             const ArpSweepSettings& settings,
                                             const AnswerFn& answer, const StopSignal* stop,
                                             const StopSignal* finish, const SilentFn& silent) {
  std::lock_guard lock(mutex_);
  return ArpRun(fd_, budget_, pace_, link, targets, senders, settings, answer, silent, stop, finish)
      .Run();
}

}  // namespace zarvent::probe
