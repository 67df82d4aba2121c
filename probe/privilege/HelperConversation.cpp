/*
 * Carries one request to the helper from its start to its reaping. Construction starts the
 * process, Start waits for its ready, and Send passes the request on and notes its mode and
 * address count. Run builds its reply checker from those two values, so it must come after Send.
 * Run then hands each accepted reply to a handler until the end, a stop or a failure, and the
 * exits written out here close the channel before they reap.
 */
#include "HelperConversation.h"

#include <algorithm>
#include <cerrno>

namespace zarvent::probe {

using namespace zarvent::helper;
using Clock = HelperClock;

// helper_ is declared first, so the process is started before the clock is read for readyBy_. The
// answer time counts from here, and whatever the caller does before Start comes off it.
HelperConversation::HelperConversation(const std::string& path, int answerTimeoutMs)
    : helper_(path),
      answerTimeoutMs_(answerTimeoutMs),
      readyBy_(Clock::now() + std::chrono::milliseconds(answerTimeoutMs)) {}

std::optional<SystemError> HelperConversation::Start(const StopSignal* stop) {
  return StartHelperReady(helper_, readyBy_, stop, stopped_, seesArp_);
}

SystemError HelperConversation::Abandon(SystemError why) {
  helper_.CloseChannel();
  helper_.Finish(Clock::now() + kHelperReapWait);
  return why;
}

std::optional<SystemError> HelperConversation::Send(std::span<const uint32_t> addresses,
                                                    const EchoSettings& settings, ArpMode mode,
                                                    int arpRate) {
  mode_ = mode;
  count_ = static_cast<uint32_t>(addresses.size());
  const SweepRequestHeader header = MakeSweepRequest(count_, settings, mode, arpRate);
  return SendHelperRequest(helper_, header, addresses, answerTimeoutMs_);
}

std::optional<SystemError> HelperConversation::Run(const HelperEvents& events,
                                                   const StopSignal* stop) {
  SweepReplies replies(count_, mode_);
  bool toldWaiting = false, heardAny = false;
  for (;;) {
    HelperReply reply{};
    int error = 0;
    // No deadline here: a sweep lasts as long as it needs, and only a reply, a closed channel,
    // stop or an error ends the wait.
    HelperReceived got = ReceiveHelperReply(helper_.channel(), std::nullopt, stop, reply, error);
    if (got == HelperReceived::kStopped) {
      // Our end closing stops the helper's sweep; it exits at once.
      stopped_ = true;
      helper_.CloseChannel();
      helper_.Finish(Clock::now() + kHelperReapWait);
      return std::nullopt;
    }
    // Without a whole reply this is kRefused, which matches no branch below and so reaches
    // HelperTalkFailed with got and error intact.
    const auto taken =
        got == HelperReceived::kReply ? replies.Take(reply) : SweepReplies::Taken::kRefused;
    if (taken == SweepReplies::Taken::kResult) {
      heardAny = true;
      if (events.result)
        events.result(reply.index, EchoResult{reply.status, std::chrono::microseconds(reply.rttUs),
                                              reply.ttl, reply.dataSize});
      continue;
    }
    if (taken == SweepReplies::Taken::kSighting) {
      heardAny = true;
      MacAddress mac{};
      std::copy(std::begin(reply.mac), std::end(reply.mac), mac.begin());
      if (events.sighting) events.sighting(reply.index, mac);
      continue;
    }
    const bool other = taken == SweepReplies::Taken::kOther;
    // A second waiting notice, or one after a result or sighting, fits no branch and ends the talk
    // as failed.
    if (other && reply.type == kReplyWaiting && !toldWaiting && !heardAny) {
      toldWaiting = true;
      if (events.waiting) events.waiting();
      continue;
    }
    if (other && reply.type == kReplyEnd && reply.error > 0) {
      helper_.CloseChannel();
      helper_.Finish(Clock::now() + kHelperReapWait);
      // Not a failure of the sweep: it never began.
      if (toldWaiting && !heardAny && reply.error == ETIMEDOUT)
        return SystemError{step::kHelperTurnWait};
      const char* sweep =
          mode_ == ArpMode::kArpOnly ? step::kHelperArpSweep : step::kHelperEchoSweep;
      return SystemError{sweep, reply.error, helper_.path()};
    }
    if (other && reply.type == kReplyEnd && reply.error == 0 && replies.left() == 0) {
      helper_.CloseChannel();
      std::string exit = helper_.Finish(Clock::now() + kHelperReapWait);
      // Even after a proper end reply, a helper that had to be killed or left with an unexpected
      // code makes this an EPROTO error, and ended is not called.
      if (!exit.empty())
        return SystemError{step::kHelperExited, EPROTO, helper_.path(), std::move(exit)};
      if (events.ended) events.ended();
      return std::nullopt;
    }
    return HelperTalkFailed(helper_, got, error);
  }
}

}  // namespace zarvent::probe
