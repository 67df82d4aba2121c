#include "ArpSweeper.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "ArpPacket.h"
#include "SendPacing.h"

namespace zarvent::probe {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSendsPerTurn = 16;
constexpr int kMaxReadsPerTurn = 4096;
// A full send queue frees itself within microseconds on a live link; one that
// stays full this long is a link that does not send.
constexpr auto kMaxSendWait = std::chrono::seconds(2);
constexpr auto kSendRetryInterval = std::chrono::milliseconds(1);
constexpr std::size_t kBufferSize = 2048;

std::optional<SystemError> CheckSocket(int fd) {
  int domain = 0, type = 0;
  socklen_t len = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0)
    return LastSystemError("ARP socket");
  len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return LastSystemError("ARP socket");
  if (domain != AF_PACKET || type != SOCK_DGRAM)
    return SystemError{"ARP socket: not an AF_PACKET datagram socket", EINVAL};
  return std::nullopt;
}

class ArpRun {
 public:
  ArpRun(int fd, SendBudget* budget, const LinkEndpoint& link, std::span<const uint32_t> targets,
         std::span<const uint32_t> senders, const ArpSweepSettings& settings,
         const ArpSweeper::AnswerFn& answer, const ArpSweeper::SilentFn& silent,
         const StopSignal* stop, const StopSignal* finish)
      : fd_(fd),
        budget_(budget),
        link_(link),
        targets_(targets),
        senders_(senders),
        answer_(answer),
        silent_(silent),
        stop_(stop),
        finish_(finish),
        resendAfter_(std::max(settings.resendAfterMs, 0)),
        listen_(std::max(settings.listenMs, 0)),
        pace_(settings.requestsPerSecond),
        answered_(targets.size(), false),
        macs_(targets.size()),
        buffer_(kBufferSize) {
    for (std::size_t i = 0; i < targets.size(); ++i) indexOf_.emplace(targets[i], i);
  }

  std::optional<SystemError> Run() {
    if (auto bad = CheckSocket(fd_)) return bad;
    if (!senders_.empty() && senders_.size() != targets_.size())
      return SystemError{"ARP sweep: one sender per target", EINVAL};
    sockaddr_ll here{};
    here.sll_family = AF_PACKET;
    here.sll_protocol = htons(ETH_P_ARP);
    here.sll_ifindex = link_.interfaceIndex;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0)
      return LastSystemError("ARP socket bind to " + link_.interface);
    Drain();
    if (targets_.empty()) return std::nullopt;
    for (;;) {
      if (stop_ && stop_->raised()) return std::nullopt;
      if (finish_ && finish_->raised()) return ReadAll();
      bool blocked = false;
      std::optional<Clock::time_point> paceOpens;
      if (auto failure = SendDue(blocked, paceOpens)) return failure;
      if (auto failure = ReadAll()) return failure;
      const auto now = Clock::now();
      ReportSilent(now);
      if (next_ == targets_.size() && resends_.empty() && silentAt_.empty()) {
        if (!endAt_) endAt_ = lastSend_ + listen_;
        if (now >= *endAt_) return std::nullopt;
      }
      const bool more =
          next_ < targets_.size() || (!resends_.empty() && resends_.front().first <= now);
      if (more && !blocked && !paceOpens) continue;
      // Sleep until the next thing due: a resend, the pace, a window's end.
      std::optional<Clock::time_point> wake = endAt_;
      auto earlier = [&](Clock::time_point t) {
        if (!wake || t < *wake) wake = t;
      };
      if (!resends_.empty()) earlier(std::max(resends_.front().first, paceOpens.value_or(now)));
      if (next_ < targets_.size() && paceOpens) earlier(*paceOpens);
      if (!silentAt_.empty()) earlier(silentAt_.front().first);
      if (blocked) earlier(now + kSendRetryInterval);
      if (auto failure = Wait(wake)) return failure;
    }
  }

 private:
  // Blocked: the send queue is full and the request must wait; OverBudget:
  // the budget allows no send before budgetOpens_; Failed: the sweep ends
  // with failure_.
  enum class Step { Sent, Blocked, OverBudget, Failed };

  uint32_t SenderOf(std::size_t target) const {
    return senders_.empty() ? link_.address : senders_[target];
  }

  Step Send(std::size_t target) {
    if (budget_) {
      if (auto opens = budget_->Take(ArpRequestCost())) {
        budgetOpens_ = *opens;
        return Step::OverBudget;
      }
    }
    auto packet = BuildArpRequest(link_.mac, SenderOf(target), targets_[target]);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = link_.interfaceIndex;
    to.sll_halen = 6;
    std::fill_n(to.sll_addr, 6, 0xff);
    if (sendto(fd_, packet.data(), packet.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
               sizeof to) >= 0) {
      blockedSince_.reset();
      const auto now = Clock::now();
      pace_.Sent(now);
      lastSend_ = now;
      return Step::Sent;
    }
    int err = errno;
    if (budget_) budget_->Refund(ArpRequestCost());
    const auto now = Clock::now();
    if (IsSendQueueFull(err)) {
      if (!blockedSince_) blockedSince_ = now;
      if (now - *blockedSince_ < kMaxSendWait) return Step::Blocked;
    }
    failure_ = SystemError{"ARP sendto on " + link_.interface, err};
    return Step::Failed;
  }

  // Second requests that are due first, then first requests, as the pace allows.
  std::optional<SystemError> SendDue(bool& blocked, std::optional<Clock::time_point>& paceOpens) {
    for (int n = 0; n < kSendsPerTurn; ++n) {
      const auto now = Clock::now();
      const bool resendDue = !resends_.empty() && resends_.front().first <= now;
      if (resendDue && answered_[resends_.front().second]) {
        resends_.pop_front();
        continue;
      }
      if (!resendDue && next_ >= targets_.size()) return std::nullopt;
      if ((paceOpens = pace_.OpensAt(now))) return std::nullopt;
      const std::size_t target = resendDue ? resends_.front().second : next_;
      Step step = Send(target);
      if (step == Step::Failed) return failure_;
      if (step == Step::Blocked) {
        blocked = true;
        return std::nullopt;
      }
      // The budget holds it back like the pace: it goes once the budget allows.
      if (step == Step::OverBudget) {
        paceOpens = budgetOpens_;
        return std::nullopt;
      }
      if (resendDue) {
        resends_.pop_front();
        silentAt_.push_back({lastSend_ + listen_, target});
      } else {
        resends_.push_back({lastSend_ + resendAfter_, next_});
        ++next_;
      }
    }
    return std::nullopt;
  }

  // Targets whose second request's window has ended without an answer.
  void ReportSilent(Clock::time_point now) {
    while (!silentAt_.empty() && silentAt_.front().first <= now) {
      const std::size_t target = silentAt_.front().second;
      silentAt_.pop_front();
      if (!answered_[target] && silent_) silent_(target);
    }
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
        return LastSystemError("ARP recvfrom on " + link_.interface);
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
    answered_[target] = true;
    auto& seen = macs_[target];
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
  SendBudget* budget_;
  Clock::time_point budgetOpens_{};
  const LinkEndpoint& link_;
  std::span<const uint32_t> targets_;
  std::span<const uint32_t> senders_;
  const ArpSweeper::AnswerFn& answer_;
  const ArpSweeper::SilentFn& silent_;
  const StopSignal* stop_;
  const StopSignal* finish_;
  const std::chrono::milliseconds resendAfter_;
  const std::chrono::milliseconds listen_;
  RequestPace pace_;
  std::unordered_map<uint32_t, std::size_t> indexOf_;  // first index of each address
  std::vector<bool> answered_;
  std::vector<std::vector<MacAddress>> macs_;
  std::size_t next_ = 0;
  // Second requests, and then the ends of their windows; each in the order
  // of the requests before them, so already sorted.
  std::deque<std::pair<Clock::time_point, std::size_t>> resends_;
  std::deque<std::pair<Clock::time_point, std::size_t>> silentAt_;
  Clock::time_point lastSend_{};
  std::optional<Clock::time_point> endAt_;
  std::optional<Clock::time_point> blockedSince_;
  std::optional<SystemError> failure_;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::optional<SystemError> ArpSweeper::Sweep(const LinkEndpoint& link,
                                             std::span<const uint32_t> targets,
                                             std::span<const uint32_t> senders,
                                             const ArpSweepSettings& settings,
                                             const AnswerFn& answer, const StopSignal* stop,
                                             const StopSignal* finish, const SilentFn& silent) {
  std::lock_guard lock(mutex_);
  return ArpRun(fd_, budget_, link, targets, senders, settings, answer, silent, stop, finish).Run();
}

}  // namespace zarvent::probe
