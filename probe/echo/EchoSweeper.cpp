#include "EchoSweeper.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "EchoSequences.h"
#include "IpStatus.h"
#include "KernelRandom.h"
#include "SendScheduler.h"

namespace zarvent::probe {
namespace {

constexpr std::size_t kMaxPacket = 65536 + 512;
constexpr int kSendsBetweenReads = 16;
// Longer than the kernel takes to give up on an unanswered ARP request (3 s),
// which is what frees a full send buffer.
constexpr auto kMaxSendWait = std::chrono::seconds(5);
constexpr int kStaleErrorRetries = 16;
// Reads per turn of the loop: a flood of packets must not keep sends and
// deadlines waiting.
constexpr int kMaxReadsPerTurn = 4096;

void ApplySocketSettings(int fd, const EchoSettings& s) {
  int ttl = s.ttl & 0xff;
  if (ttl == 0) ttl = 1;  // the kernel refuses 0
  setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  int pmtu = (s.flags & 0x02) ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
  setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu);
}

// Arrival time of a packet on the steady clock, from the kernel's receive
// stamp, so that a reply queued while we were busy sending still counts as in
// time.
SteadyClock::time_point ArrivalTime(msghdr& msg) {
  auto nowSteady = SteadyClock::now();
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec stamp;
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      timespec real;
      clock_gettime(CLOCK_REALTIME, &real);
      auto age = std::chrono::seconds(real.tv_sec - stamp.tv_sec) +
                 std::chrono::nanoseconds(real.tv_nsec - stamp.tv_nsec);
      if (age > std::chrono::nanoseconds(0) && age < std::chrono::seconds(60))
        return nowSteady - age;
    }
  }
  return nowSteady;
}

// The TTL that came beside a datagram socket's reply (IP_RECVTTL); 0 without.
int ReceivedTtl(msghdr& msg) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_TTL ||
        c->cmsg_len < CMSG_LEN(sizeof(int)))
      continue;
    int ttl;
    std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
    return ttl >= 1 && ttl <= 255 ? ttl : 0;
  }
  return 0;
}

class SweepRun {
 public:
  SweepRun(IcmpChannel& ch, SendBudget* budget, std::mt19937& random,
           std::span<const uint32_t> targets, const EchoSettings& settings,
           const EchoProber::DoneFn& done, const StopSignal* stop, EchoGate* gate,
           const EchoProber::ArpFn& sighted)
      : ch_(ch),
        raw_(ch.kind() == IcmpChannel::Kind::Raw),
        targets_(targets),
        settings_(settings),
        done_(done),
        stop_(stop),
        gate_(gate),
        sighted_(sighted),
        data_(EchoRequestData(static_cast<std::size_t>(std::clamp(settings.size, 0, 65535)))),
        id_(raw_ ? static_cast<uint16_t>(random()) : 0),
        sequences_(targets.size(), id_, raw_, data_, random),
        // The wait runs from the first request: a resend gives the host
        // another chance inside it, not a longer one.
        schedule_(targets.size(),
                  {.wait = std::chrono::milliseconds(std::max(settings.timeoutMs, 0)),
                   .resends = std::max(settings.retries, 0)},
                  {.firstsPerWindow = settings.maxFirstRequestsPerWindow,
                   .windowMs = settings.firstRequestWindowMs,
                   .maxInFlight = settings.maxInFlight,
                   .budget = budget,
                   .cost = EchoRequestCost(settings.size),
                   .maxBlocked = kMaxSendWait}),
        buffer_(kMaxPacket) {
    if (!gate) schedule_.ReleaseAll();
  }

  std::optional<SystemError> Run() {
    ApplySocketSettings(ch_.fd(), settings_);
    DrainQueued();
    for (;;) {
      if (stop_ && stop_->raised()) return std::nullopt;
      TakeGate();
      SendDue();
      ReadAll();
      for (std::size_t target : schedule_.Expired(SteadyClock::now()))
        Report({target, sequences_.ExpiredStatus(target)});
      // A gated sweep also waits for its gate to close: the sightings that
      // come until then are reported before it ends.
      if (reportedCount_ == targets_.size() && !gateOpen_) return std::nullopt;
      const auto now = SteadyClock::now();
      const auto wake = schedule_.NextWake(now);
      if (wake && *wake <= now && !schedule_.blocked()) continue;
      if (auto failure = Wait(wake)) return failure;
    }
  }

 private:
  using Phase = SendScheduler::Phase;

  // Releases, settlements and sightings that came through the gate.
  void TakeGate() {
    if (!gate_) return;
    for (const EchoGate::Event& e : gate_->Take()) {
      if (e.kind == EchoGate::Event::Kind::kClose) {
        gateOpen_ = false;
        for (std::size_t i = 0; i < targets_.size(); ++i) {
          if (e.target == 1)
            schedule_.Release(i);
          else
            Settle(i);
        }
        continue;
      }
      if (e.target >= targets_.size()) continue;
      if (e.kind == EchoGate::Event::Kind::kSighting) {
        if (sighted_) sighted_(ArpSighting{e.target, e.mac});
      } else if (e.kind == EchoGate::Event::Kind::kRelease) {
        schedule_.Release(e.target);
      } else {
        Settle(e.target);
      }
    }
  }

  // Never sent to: unanswered, as the wait would have ended.
  void Settle(std::size_t target) {
    if (schedule_[target].phase == Phase::Held) Report({target, kIpReqTimedOut});
  }

  // The requests due, resends first, as many as go before the replies are read.
  void SendDue() {
    for (int n = 0; n < kSendsBetweenReads; ++n) {
      auto send = schedule_.Next(SteadyClock::now());
      if (!send || !SendOne(*send)) return;
    }
  }

  // False when the request must wait: the socket is full, or every sequence
  // number is in flight.
  bool SendOne(const SendScheduler::Send& request) {
    std::optional<uint16_t> seq = sequences_.Unused();
    if (!seq) {
      schedule_.Blocked(request, SteadyClock::now(), false);
      return false;
    }
    const uint32_t ip = targets_[request.target];
    auto packet = BuildEchoRequest(id_, *seq, data_);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    const auto sent = SteadyClock::now();
    auto send = [&] {
      ssize_t n = sendto(ch_.fd(), packet.data(), packet.size(), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof to);
      return n < 0 ? errno : 0;
    };
    int err = send();
    // A datagram socket reports an ICMP error that arrived for an earlier
    // request (or a forged one, of any type and code) through the next call,
    // whatever it is for; that failed call took the error away, so send
    // again. An error of this send itself just comes back each time.
    for (int retry = 0; err != 0 && !raw_ && retry < kStaleErrorRetries && !IsSendQueueFull(err);
         ++retry)
      err = send();
    if (err != 0) {
      // Requests queued behind unresolved neighbours hold the socket's send
      // buffer until ARP gives up; a full buffer is a reason to wait, never a
      // verdict on the target.
      if (IsSendQueueFull(err) && schedule_.Blocked(request, sent)) return false;
      schedule_.GiveUp(request);
      // A resend that fails leaves the verdict to the requests in flight.
      if (!request.resend) Report({request.target, StatusForSendErrno(err)});
      return true;
    }
    schedule_.Sent(request, sent);
    const SendScheduler::Target& t = schedule_[request.target];
    sequences_.Add(*seq, {request.target, ip, sent, t.deadline});
    return true;
  }

  // Once per target: the first verdict counts, its other requests go.
  void Report(const ProbeTable::Finished& f) {
    schedule_.Done(f.target);
    sequences_.Forget(f.target);
    ++reportedCount_;
    done_(f.target,
          EchoResult{f.status, std::chrono::duration_cast<std::chrono::microseconds>(f.rtt), f.ttl,
                     f.dataSize});
  }

  // Whatever is still queued from an earlier sweep must not be taken as ours.
  void DrainQueued() {
    for (int n = 0;
         n < kMaxReadsPerTurn && recv(ch_.fd(), buffer_.data(), buffer_.size(), MSG_DONTWAIT) >= 0;
         ++n) {
    }
    if (raw_) return;
    for (int n = 0; n < kMaxReadsPerTurn && recv(ch_.fd(), buffer_.data(), buffer_.size(),
                                                 MSG_DONTWAIT | MSG_ERRQUEUE) >= 0;
         ++n) {
    }
  }

  void ReadAll() {
    failedReads_ = 0;
    for (int n = 0; n < kMaxReadsPerTurn && ReadOne(0); ++n) {
    }
    failedReads_ = 0;
    if (raw_) return;
    for (int n = 0; n < kMaxReadsPerTurn && ReadOne(MSG_ERRQUEUE); ++n) {
    }
  }

  bool ReadOne(int flags) {
    sockaddr_in from{};
    iovec iov{buffer_.data(), buffer_.size()};
    alignas(cmsghdr) char control[512];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(ch_.fd(), &msg, flags | MSG_DONTWAIT);
    if (n < 0) {
      // A stale ICMP error can fail one read on a datagram socket while
      // replies wait behind it; they must be read before deadlines expire.
      return errno != EAGAIN && errno != EWOULDBLOCK && ++failedReads_ < kStaleErrorRetries;
    }
    auto arrival = ArrivalTime(msg);
    std::span<const uint8_t> bytes(buffer_.data(), static_cast<std::size_t>(n));
    if (msg.msg_flags & MSG_TRUNC) return true;  // larger than any reply of ours
    if (flags & MSG_ERRQUEUE) {
      HandleQueuedError(msg, from, bytes, arrival);
      return true;
    }
    if (auto m = ParseIcmpPacket(bytes, raw_, from.sin_addr.s_addr)) {
      if (!raw_) m->ttl = ReceivedTtl(msg);
      if (auto f = sequences_.Accept(*m, arrival)) Report(*f);
    }
    return true;
  }

  // Datagram sockets hand ICMP errors over through the error queue, with our
  // own request as the data and its destination as the name.
  void HandleQueuedError(msghdr& msg, const sockaddr_in& dest, std::span<const uint8_t> request,
                         SteadyClock::time_point arrival) {
    if (request.size() < kIcmpHeaderSize || msg.msg_namelen < sizeof(sockaddr_in)) return;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err ee;
      std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
      IcmpMessage m{};
      m.kind = IcmpMessage::Kind::Error;
      m.seq = static_cast<uint16_t>((request[6] << 8) | request[7]);
      m.peer = dest.sin_addr.s_addr;
      if (ee.ee_origin == SO_EE_ORIGIN_ICMP) {
        m.errorType = ee.ee_type;
        m.errorCode = ee.ee_code;
      } else {
        m.errorType = 3;  // a local failure (no neighbour): host unreachable
        m.errorCode = 1;
      }
      sequences_.Accept(m, arrival);
    }
  }

  std::optional<SystemError> Wait(std::optional<SteadyClock::time_point> wake) {
    const bool wantWrite = schedule_.blocked();
    pollfd fds[3] = {{ch_.fd(), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                     {stop_ ? stop_->fd() : -1, POLLIN, 0},
                     {gate_ && gateOpen_ ? gate_->fd() : -1, POLLIN, 0}};
    auto timeout = PpollTimeout(wake);
    if (ppoll(fds, 3, timeout ? &*timeout : nullptr, nullptr) < 0 && errno != EINTR)
      return LastSystemError("ppoll");
    return std::nullopt;
  }

  IcmpChannel& ch_;
  bool raw_;
  std::span<const uint32_t> targets_;
  const EchoSettings& settings_;
  const EchoProber::DoneFn& done_;
  const StopSignal* stop_;
  EchoGate* gate_;
  const EchoProber::ArpFn& sighted_;
  bool gateOpen_ = gate_ != nullptr;
  std::vector<uint8_t> data_;
  uint16_t id_;
  EchoSequences sequences_;
  SendScheduler schedule_;
  std::size_t reportedCount_ = 0;
  int failedReads_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace

EchoSweeper::EchoSweeper(IcmpChannel& channel, SendBudget* budget)
    : channel_(channel),
      budget_(budget),
      random_(static_cast<std::mt19937::result_type>(KernelRandom())) {}

std::optional<SystemError> EchoSweeper::Sweep(std::span<const uint32_t> targets,
                                              const EchoSettings& settings, const DoneFn& done,
                                              const StopSignal* stop) {
  return Sweep(targets, settings, done, stop, nullptr, nullptr);
}

std::optional<SystemError> EchoSweeper::Sweep(std::span<const uint32_t> targets,
                                              const EchoSettings& settings, const DoneFn& done,
                                              const StopSignal* stop, EchoGate* gate,
                                              const ArpFn& sighted) {
  std::lock_guard lock(mutex_);
  return SweepRun(channel_, budget_, random_, targets, settings, done, stop, gate, sighted).Run();
}

}  // namespace zarvent::probe
