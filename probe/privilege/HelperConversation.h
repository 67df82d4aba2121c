#pragma once
// One talk with zarvent-icmp-helper, for one request in any of its modes (an
// echo sweep, with or without ARP first, or ARP only): start it, send the
// request, then read its replies until the end, each to its own handler.
// The echo sweeps through the helper (HelperSweeper) and its ARP-only asking
// (HelperArpAsker) both talk through it, so both hear the same things.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "EchoProber.h"
#include "HelperChannel.h"
#include "IcmpHelperProtocol.h"
#include "MacAddress.h"
#include "StopSignal.h"
#include "SystemError.h"

namespace zarvent::probe {

// What the helper tells during its sweep; an index is the address's place in
// the request. Every handler is called on the thread that runs the talk, and
// any may be null.
struct HelperEvents {
  std::function<void(std::size_t index, const EchoResult&)> result;
  std::function<void(std::size_t index, const MacAddress&)> sighting;
  // At most once, before any result or sighting: the same user's earlier
  // sweep goes first, and this one waits for it (at most kTurnWaitMs; then
  // Run gives step::kHelperTurnWait).
  std::function<void()> waiting;
  // Once, when the helper has finished the sweep as it should: every result
  // and every sighting has come.
  std::function<void()> ended;
};

class HelperConversation {
 public:
  // Starts the helper; its ready must come within answerTimeoutMs.
  HelperConversation(const std::string& path, int answerTimeoutMs);

  // Waits for the helper's ready: an error when it did not say it, or said
  // it cannot sweep. stopped() when stop was raised first.
  std::optional<SystemError> Start(const StopSignal* stop);
  bool stopped() const { return stopped_; }
  // Whether the helper said at its ready that it can ask by ARP.
  bool seesArp() const { return seesArp_; }

  // Ends the talk before any request (the helper leaves at once); why is the
  // caller's reason, given back.
  SystemError Abandon(SystemError why);

  // The request: the addresses (network byte order) in mode. An error, with
  // the helper reaped, when it did not take it.
  std::optional<SystemError> Send(std::span<const uint32_t> addresses, const EchoSettings& settings,
                                  helper::ArpMode mode, int arpRate);

  // Reads the replies to the end, each to its handler, and reaps the helper.
  // An error when it broke the protocol, failed or died before its end;
  // none when it ended as it should or stop was raised (stopped()).
  std::optional<SystemError> Run(const HelperEvents& events, const StopSignal* stop);

 private:
  HelperProcess helper_;
  int answerTimeoutMs_;
  HelperClock::time_point readyBy_;
  helper::ArpMode mode_ = helper::ArpMode::kNone;
  uint32_t count_ = 0;
  bool stopped_ = false;
  bool seesArp_ = false;
};

}  // namespace zarvent::probe
