#include "HelperSweeper.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "HelperProcess.h"
#include "IcmpHelperProtocol.h"

namespace zarvent::probe {
namespace {

using namespace zarvent::helper;
using Clock = HelperProcess::Clock;

std::string Named(const std::string& path) { return "ICMP辅助程序 \"" + path + "\""; }

int RemainingMs(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : left >= INT_MAX ? INT_MAX : static_cast<int>(left);
}

enum class Received { kReply, kClosed, kStopped, kTimedOut, kMalformed, kFailed };

// The next reply, waiting until deadline (none: for ever) or stop.
Received ReceiveReply(int channel, std::optional<Clock::time_point> deadline,
                      const StopSignal* stop, HelperReply& reply, int& error) {
  pollfd fds[2] = {{channel, POLLIN, 0}, {stop ? stop->fd() : -1, POLLIN, 0}};
  for (;;) {
    if (stop && stop->raised()) return Received::kStopped;
    int ready = poll(fds, 2, RemainingMs(deadline));
    if (ready == 0) return Received::kTimedOut;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error = errno;
      return Received::kFailed;
    }
    if (fds[0].revents != 0) break;
  }
  // No room for control data: a descriptor sent along is never installed
  // here (the kernel closes it and flags the message).
  iovec data{&reply, sizeof reply};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  ssize_t size;
  do {
    size = recvmsg(channel, &message, MSG_DONTWAIT);
  } while (size < 0 && errno == EINTR);
  if (size < 0) {
    error = errno;
    return error == ECONNRESET ? Received::kClosed : Received::kFailed;
  }
  // The helper never sends control data; a message with some is not its own.
  if (message.msg_flags & MSG_CTRUNC) return Received::kMalformed;
  if (size == 0) return Received::kClosed;
  if (size != static_cast<ssize_t>(sizeof reply) || (message.msg_flags & MSG_TRUNC) ||
      reply.magic != kIcmpHelperMagic)
    return Received::kMalformed;
  return Received::kReply;
}

bool SendAll(int channel, const void* data, std::size_t size) {
  ssize_t sent;
  do {
    sent = send(channel, data, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

// What the caller tells the user when the helper could not open its socket.
SystemError Refused(const std::string& path, int error) {
  if (error == EPERM || error == EACCES)
    return SystemError{Named(path) + " 没有打开原始套接字的权限", error};
  return SystemError{Named(path) + " 无法打开原始ICMP套接字", error};
}

// Started and ready, or why not; with deadline for its answer. arp: whether
// it said it can ask by ARP.
std::optional<SystemError> StartReady(HelperProcess& helper, Clock::time_point deadline,
                                      const StopSignal* stop, bool& stopped, bool& arp) {
  if (!helper.started()) return SystemError{"无法启动" + Named(helper.path()), helper.error()};
  HelperReply reply{};
  int error = 0;
  Received got = ReceiveReply(helper.channel(), deadline, stop, reply, error);
  if (got == Received::kStopped) {
    stopped = true;
    return std::nullopt;
  }
  if (got == Received::kReply && reply.type == kReplyReady && reply.error == 0) {
    // Without a capability for packet sockets presence comes from the
    // neighbour table instead; short of descriptors or memory, the scan
    // stops with the shortage as on every other path.
    const SystemError arpFailure{Named(helper.path()) + " 无法打开ARP套接字", reply.arpError};
    if (reply.arpError > 0 && arpFailure.IsShortage()) {
      helper.CloseChannel();
      helper.Finish(deadline);
      return arpFailure;
    }
    arp = reply.arpError == 0;
    return std::nullopt;
  }
  helper.CloseChannel();
  std::string exit = helper.Finish(deadline);
  if (got == Received::kReply && reply.type == kReplyReady && reply.error > 0)
    return Refused(helper.path(), reply.error);
  if (got == Received::kTimedOut)
    return SystemError{Named(helper.path()) + " 没有按时答复" + exit, ETIMEDOUT};
  if (got == Received::kFailed) return SystemError{Named(helper.path()) + exit, error};
  return SystemError{Named(helper.path()) + " 没有给出有效的答复" + exit, EPROTO};
}

}  // namespace

std::variant<std::unique_ptr<HelperSweeper>, SystemError> HelperSweeper::Start(
    const std::string& helperPath, int answerTimeoutMs) {
  if (helperPath.empty()) return SystemError{"找不到ICMP辅助程序（路径未知）", ENOENT};
  HelperProcess helper(helperPath);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerTimeoutMs);
  bool stopped = false, arp = false;
  if (auto failure = StartReady(helper, deadline, nullptr, stopped, arp)) return *failure;
  // Ready is all this start was for; without a request it leaves at once.
  helper.CloseChannel();
  helper.Finish(deadline);
  return std::unique_ptr<HelperSweeper>(new HelperSweeper(helperPath, answerTimeoutMs, arp));
}

std::optional<SystemError> HelperSweeper::Sweep(std::span<const uint32_t> targets,
                                                const EchoSettings& settings, const DoneFn& done,
                                                const StopSignal* stop) {
  // A helper takes at most kMaxSweepAddresses; a longer list goes in turns.
  for (std::size_t first = 0; first < targets.size(); first += kMaxSweepAddresses) {
    const std::size_t count = std::min<std::size_t>(kMaxSweepAddresses, targets.size() - first);
    std::span<const uint32_t> part = targets.subspan(first, count);
    HelperProcess helper(path_);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerTimeoutMs_);
    bool stopped = false, arp = false;
    if (auto failure = StartReady(helper, deadline, stop, stopped, arp)) return failure;
    if (stopped) return std::nullopt;
    // ARP only for an observer, and only from a helper that can.
    const bool askArp = seesArp_ && arpObserver_ && arp;

    // Sends wait at most the answer time: the helper reads the whole request at once.
    timeval wait{answerTimeoutMs_ / 1000, (answerTimeoutMs_ % 1000) * 1000};
    setsockopt(helper.channel(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const SweepRequestHeader header =
        MakeSweepRequest(static_cast<uint32_t>(count), settings, askArp);
    bool sent = SendAll(helper.channel(), &header, sizeof header);
    for (std::size_t at = 0; sent && at < count; at += kAddressesPerChunk) {
      const std::size_t chunk = std::min<std::size_t>(kAddressesPerChunk, count - at);
      sent = SendAll(helper.channel(), part.data() + at, chunk * sizeof(uint32_t));
    }
    if (!sent) {
      int error = errno;
      helper.CloseChannel();
      return SystemError{
          Named(path_) + " 没有接受请求" + helper.Finish(Clock::now() + std::chrono::seconds(1)),
          error};
    }

    SweepReplies replies(static_cast<uint32_t>(count), askArp);
    bool toldWaiting = false;
    for (;;) {
      HelperReply reply{};
      int error = 0;
      Received got = ReceiveReply(helper.channel(), std::nullopt, stop, reply, error);
      if (got == Received::kStopped) {
        // Our end closing stops the helper's sweep; it exits at once.
        helper.CloseChannel();
        helper.Finish(Clock::now() + std::chrono::seconds(1));
        return std::nullopt;
      }
      const auto taken =
          got == Received::kReply ? replies.Take(reply) : SweepReplies::Taken::kRefused;
      if (taken == SweepReplies::Taken::kResult) {
        done(first + reply.index, EchoResult{reply.status, std::chrono::microseconds(reply.rttUs),
                                             reply.ttl, reply.dataSize});
        continue;
      }
      if (taken == SweepReplies::Taken::kSighting) {
        ArpSighting sighting{first + reply.index, {}};
        std::copy(std::begin(reply.mac), std::end(reply.mac), sighting.mac.begin());
        arpObserver_(sighting);
        continue;
      }
      // Once, before any result: the user's other sweep goes first.
      if (taken == SweepReplies::Taken::kOther && reply.type == kReplyWaiting && !toldWaiting &&
          replies.left() == count) {
        toldWaiting = true;
        if (waitObserver_) waitObserver_();
        continue;
      }
      if (taken == SweepReplies::Taken::kOther && reply.type == kReplyEnd && reply.error > 0) {
        helper.CloseChannel();
        helper.Finish(Clock::now() + std::chrono::seconds(1));
        return SystemError{Named(path_) + " 的回显扫描", reply.error};
      }
      if (taken == SweepReplies::Taken::kOther && reply.type == kReplyEnd && reply.error == 0 &&
          replies.left() == 0) {
        helper.CloseChannel();
        std::string exit = helper.Finish(Clock::now() + std::chrono::seconds(1));
        if (!exit.empty()) return SystemError{Named(path_) + exit, EPROTO};
        break;
      }
      helper.CloseChannel();
      std::string exit = helper.Finish(Clock::now() + std::chrono::seconds(1));
      if (got == Received::kFailed) return SystemError{Named(path_) + exit, error};
      if (got == Received::kClosed)
        return SystemError{Named(path_) + " 在扫描结束前退出" + exit, EPROTO};
      return SystemError{Named(path_) + " 没有给出有效的答复" + exit, EPROTO};
    }
  }
  return std::nullopt;
}

}  // namespace zarvent::probe
