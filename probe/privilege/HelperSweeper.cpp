#include "HelperSweeper.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "HelperChannel.h"

namespace zarvent::probe {

using namespace zarvent::helper;
using Clock = HelperClock;

std::variant<std::unique_ptr<HelperSweeper>, SystemError> HelperSweeper::Start(
    const std::string& helperPath, int answerTimeoutMs) {
  bool arp = false;
  if (auto failure = ProbeHelper(helperPath, answerTimeoutMs, arp)) return *failure;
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
    if (auto failure = StartHelperReady(helper, deadline, stop, stopped, arp)) return failure;
    if (stopped) return std::nullopt;
    // ARP (first) only for an observer, and only from a helper that can.
    const ArpMode mode = seesArp_ && arpObserver_ && arp ? ArpMode::kArpFirst : ArpMode::kNone;
    const SweepRequestHeader header = MakeSweepRequest(static_cast<uint32_t>(count), settings, mode,
                                                       settings.arpRequestsPerSecond);
    if (auto failure = SendHelperRequest(helper, header, part, answerTimeoutMs_)) return failure;

    SweepReplies replies(static_cast<uint32_t>(count), mode);
    bool toldWaiting = false;
    for (;;) {
      HelperReply reply{};
      int error = 0;
      HelperReceived got = ReceiveHelperReply(helper.channel(), std::nullopt, stop, reply, error);
      if (got == HelperReceived::kStopped) {
        // Our end closing stops the helper's sweep; it exits at once.
        helper.CloseChannel();
        helper.Finish(Clock::now() + std::chrono::seconds(1));
        return std::nullopt;
      }
      const auto taken =
          got == HelperReceived::kReply ? replies.Take(reply) : SweepReplies::Taken::kRefused;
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
        return SystemError{HelperNamed(path_) + " 的回显扫描", reply.error};
      }
      if (taken == SweepReplies::Taken::kOther && reply.type == kReplyEnd && reply.error == 0 &&
          replies.left() == 0) {
        helper.CloseChannel();
        std::string exit = helper.Finish(Clock::now() + std::chrono::seconds(1));
        if (!exit.empty()) return SystemError{HelperNamed(path_) + exit, EPROTO};
        break;
      }
      return HelperTalkFailed(helper, got, error);
    }
  }
  return std::nullopt;
}

}  // namespace zarvent::probe
