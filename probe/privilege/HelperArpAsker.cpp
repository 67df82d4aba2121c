#include "HelperArpAsker.h"

#include <cerrno>
#include <vector>

#include "HelperChannel.h"
#include "PacketArpAsker.h"

namespace zarvent::probe {

using namespace zarvent::helper;
using Clock = HelperClock;

std::variant<std::unique_ptr<HelperArpAsker>, SystemError> HelperArpAsker::Start(
    const std::string& helperPath, int answerTimeoutMs) {
  bool arp = false;
  if (auto failure = ProbeHelper(helperPath, answerTimeoutMs, arp)) return *failure;
  if (!arp) return SystemError{HelperNamed(helperPath) + " 无法发送ARP请求", EPERM};
  return std::unique_ptr<HelperArpAsker>(new HelperArpAsker(helperPath, answerTimeoutMs));
}

std::optional<SystemError> HelperArpAsker::Ask(std::span<const uint32_t> targets,
                                               const ArpSweepSettings& settings, const PlanFn& plan,
                                               const SightingFn& seen, const SilentFn&,
                                               const StopSignal* stop) {
  // The helper finds the same links from the same tables; only the on-link
  // targets go to it, so that it is asked about nothing else.
  auto found = OnLinkTargets(targets);
  if (auto* failure = std::get_if<SystemError>(&found)) return *failure;
  std::vector<std::size_t> indexOf;  // the request's order to the targets'
  std::vector<bool> asked(targets.size(), false);
  for (const OnLinkGroup& link : std::get<std::vector<OnLinkGroup>>(found)) {
    if (indexOf.size() + link.targets.size() > kMaxSweepAddresses) break;
    for (std::size_t target : link.targets) {
      asked[target] = true;
      indexOf.push_back(target);
    }
  }
  plan(asked);
  if (indexOf.empty()) return std::nullopt;
  std::vector<uint32_t> addresses;
  addresses.reserve(indexOf.size());
  for (std::size_t target : indexOf) addresses.push_back(targets[target]);

  HelperProcess helper(path_);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerTimeoutMs_);
  bool stopped = false, arp = false;
  if (auto failure = StartHelperReady(helper, deadline, stop, stopped, arp)) return failure;
  if (stopped) return std::nullopt;
  if (!arp) {
    helper.CloseChannel();
    helper.Finish(deadline);
    return SystemError{HelperNamed(path_) + " 无法发送ARP请求", EPERM};
  }
  const auto count = static_cast<uint32_t>(addresses.size());
  // The helper takes its ARP waits from the echo wait, as the scan did.
  EchoSettings wait;
  wait.timeoutMs = settings.resendAfterMs * 2;
  const SweepRequestHeader header =
      MakeSweepRequest(count, wait, ArpMode::kArpOnly, settings.requestsPerSecond);
  if (auto failure = SendHelperRequest(helper, header, addresses, answerTimeoutMs_)) return failure;
  SweepReplies replies(count, ArpMode::kArpOnly);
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
    if (taken == SweepReplies::Taken::kSighting) {
      ArpSighting sighting{indexOf[reply.index], {}};
      std::copy(std::begin(reply.mac), std::end(reply.mac), sighting.mac.begin());
      seen(sighting);
      continue;
    }
    // The user's other sweep goes first; this one's waits stay as asked.
    if (taken == SweepReplies::Taken::kOther && reply.type == kReplyWaiting && !toldWaiting) {
      toldWaiting = true;
      continue;
    }
    if (taken == SweepReplies::Taken::kOther && reply.type == kReplyEnd) {
      helper.CloseChannel();
      std::string exit = helper.Finish(Clock::now() + std::chrono::seconds(1));
      if (reply.error > 0) return SystemError{HelperNamed(path_) + " 的ARP扫描", reply.error};
      if (!exit.empty()) return SystemError{HelperNamed(path_) + exit, EPROTO};
      return std::nullopt;
    }
    return HelperTalkFailed(helper, got, error);
  }
}

}  // namespace zarvent::probe
