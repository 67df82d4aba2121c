/*
 * Runs this program's side of the talk with the helper process: wait for its ready reply, send the
 * request in pieces, and turn each failure into a SystemError. ReceiveHelperReply classifies what
 * one read brought, and StartHelperReady and HelperTalkFailed map that to a step and errno.
 * StartHelperReady comes before any request. Where an error carries the helper's exit text, the
 * channel is closed first and Finish then supplies the text.
 */
#include "HelperChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "ControlFreeReceive.h"

namespace zarvent::probe {
namespace {

using namespace zarvent::helper;
using Clock = HelperClock;

// The result is a poll timeout: -1 waits without limit, and a passed deadline gives 0, so poll
// looks once and returns. Fractions are cut, so 0.9 ms left also gives 0.
int RemainingMs(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : left >= INT_MAX ? INT_MAX : static_cast<int>(left);
}

bool SendAll(int channel, const void* data, std::size_t size) {
  ssize_t sent;
  do {
    // Without MSG_NOSIGNAL, writing to a helper that has gone could raise SIGPIPE and end this
    // program; with it, send fails with EPIPE.
    sent = send(channel, data, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

// The helper could not open its socket: for want of the capability, or otherwise.
SystemError Refused(const std::string& path, int error) {
  if (error == EPERM || error == EACCES)
    return SystemError{step::kHelperNoRawPermission, error, path};
  return SystemError{step::kHelperRawSocket, error, path};
}

SystemError Ended(const char* step, int error, const std::string& path, std::string exit) {
  return SystemError{step, error, path, std::move(exit)};
}

}  // namespace

HelperReceived ReceiveHelperReply(int channel, std::optional<Clock::time_point> deadline,
                                  const StopSignal* stop, HelperReply& reply, int& error) {
  // poll ignores a negative descriptor, so without a stop signal only the channel is watched.
  pollfd fds[2] = {{channel, POLLIN, 0}, {stop ? stop->fd() : -1, POLLIN, 0}};
  for (;;) {
    // A stop that wakes poll is noticed here on the next turn, since only channel events leave the
    // loop. A stop already raised wins over a reply that is waiting.
    if (stop && stop->raised()) return HelperReceived::kStopped;
    int ready = poll(fds, 2, RemainingMs(deadline));
    if (ready == 0) return HelperReceived::kTimedOut;
    // The timeout is worked out again from the fixed deadline, so repeated signals cannot stretch
    // the wait.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error = errno;
      return HelperReceived::kFailed;
    }
    // Hang-ups and errors count as well as data; the receive below tells them apart.
    if (fds[0].revents != 0) break;
  }
  const ReceivedMessage received = ReceiveWithoutControl(channel, &reply, sizeof reply);
  if (received.size < 0) {
    error = received.error;
    // A reset means the other end went away, so it counts as closed, like the empty read below.
    return error == ECONNRESET ? HelperReceived::kClosed : HelperReceived::kFailed;
  }
  // The helper never sends control data; a message with some is not its own.
  if (received.flags & MSG_CTRUNC) return HelperReceived::kMalformed;
  if (received.size == 0) return HelperReceived::kClosed;
  // Only a reply of exactly the expected size with the right magic is accepted; after any other
  // result the caller must not use reply's fields.
  if (received.size != static_cast<ssize_t>(sizeof reply) || (received.flags & MSG_TRUNC) ||
      reply.magic != kIcmpHelperMagic)
    return HelperReceived::kMalformed;
  return HelperReceived::kReply;
}

std::optional<SystemError> StartHelperReady(HelperProcess& helper, Clock::time_point deadline,
                                            const StopSignal* stop, bool& stopped, bool& arp) {
  if (!helper.started()) return SystemError{step::kHelperStart, helper.error(), helper.path()};
  HelperReply reply{};
  int error = 0;
  HelperReceived got = ReceiveHelperReply(helper.channel(), deadline, stop, reply, error);
  // A stop is not an error, so the caller must check stopped before taking nullopt for ready. The
  // channel stays open and arp is not set.
  if (got == HelperReceived::kStopped) {
    stopped = true;
    return std::nullopt;
  }
  if (got == HelperReceived::kReply && reply.type == kReplyReady && reply.error == 0) {
    // Without a capability for packet sockets presence comes from the
    // neighbour table instead; short of descriptors or memory, the scan
    // stops with the shortage as on every other path.
    const SystemError arpFailure{step::kHelperArpSocket, reply.arpError, helper.path()};
    if (reply.arpError > 0 && arpFailure.IsShortage()) {
      helper.CloseChannel();
      helper.Finish(deadline);
      return arpFailure;
    }
    // A missing ARP socket still counts as a successful start; callers that need ARP must check
    // arp, as HelperArpAsker::Start does.
    arp = reply.arpError == 0;
    return std::nullopt;
  }
  // Closing first lets a helper that is still reading the channel see its end, so Finish does not
  // wait on a helper that waits for us. After a timeout the deadline given to Finish is already
  // used up.
  helper.CloseChannel();
  std::string exit = helper.Finish(deadline);
  if (got == HelperReceived::kReply && reply.type == kReplyReady && reply.error > 0)
    return Refused(helper.path(), reply.error);
  if (got == HelperReceived::kTimedOut)
    return Ended(step::kHelperNoAnswer, ETIMEDOUT, helper.path(), std::move(exit));
  if (got == HelperReceived::kFailed)
    return Ended(step::kHelperTalk, error, helper.path(), std::move(exit));
  // A channel closed before the ready reply lands here too, as does a reply of another type;
  // HelperTalkFailed, by contrast, reports a close as an early end.
  return Ended(step::kHelperBadAnswer, EPROTO, helper.path(), std::move(exit));
}

std::optional<SystemError> ProbeHelper(const std::string& path, int answerTimeoutMs, bool& arp) {
  if (path.empty()) return SystemError{step::kHelperPathUnknown, ENOENT};
  HelperProcess helper(path);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerTimeoutMs);
  bool stopped = false;
  // With no stop signal passed, stopped cannot become true, so nullopt here does mean ready.
  if (auto failure = StartHelperReady(helper, deadline, nullptr, stopped, arp)) return *failure;
  // Ready is all this start was for; without a request it leaves at once.
  helper.CloseChannel();
  helper.Finish(Clock::now() + kHelperReapWait);
  return std::nullopt;
}

std::optional<SystemError> SendHelperRequest(HelperProcess& helper,
                                             const SweepRequestHeader& header,
                                             std::span<const uint32_t> addresses,
                                             int answerTimeoutMs) {
  // Sends wait at most the answer time: the helper reads the whole request at once.
  timeval wait{answerTimeoutMs / 1000, (answerTimeoutMs % 1000) * 1000};
  // 1500 ms becomes 1 s and 500000 µs. The limit holds for each send, not for the whole request,
  // and a value of 0 would mean no limit.
  setsockopt(helper.channel(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  bool sent = SendAll(helper.channel(), &header, sizeof header);
  // The last chunk carries what is left over, and an empty list sends the header alone. Addresses
  // go out in the byte order the caller stored them in.
  for (std::size_t at = 0; sent && at < addresses.size(); at += kAddressesPerChunk) {
    const std::size_t chunk = std::min<std::size_t>(kAddressesPerChunk, addresses.size() - at);
    sent = SendAll(helper.channel(), addresses.data() + at, chunk * sizeof(uint32_t));
  }
  if (sent) return std::nullopt;
  // Saved before closing and reaping the helper, since either may overwrite errno.
  int error = errno;
  helper.CloseChannel();
  return Ended(step::kHelperRequest, error, helper.path(),
               helper.Finish(Clock::now() + kHelperReapWait));
}

// For a talk that broke off after the start. The error argument counts only for kFailed; other
// results report EPROTO.
SystemError HelperTalkFailed(HelperProcess& helper, HelperReceived got, int error) {
  helper.CloseChannel();
  std::string exit = helper.Finish(Clock::now() + kHelperReapWait);
  if (got == HelperReceived::kFailed)
    return Ended(step::kHelperTalk, error, helper.path(), std::move(exit));
  if (got == HelperReceived::kClosed)
    return Ended(step::kHelperEndedEarly, EPROTO, helper.path(), std::move(exit));
  return Ended(step::kHelperBadAnswer, EPROTO, helper.path(), std::move(exit));
}

}  // namespace zarvent::probe
