#pragma once
// The steps of a talk with zarvent-icmp-helper, which HelperConversation
// puts together: starting it, reading its replies, sending the request.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "HelperProcess.h"
#include "IcmpHelperProtocol.h"
#include "StopSignal.h"
#include "SystemError.h"

namespace zarvent::probe {

using HelperClock = HelperProcess::Clock;

// How long a helper whose talk has ended may take to exit before it is
// killed: it exits at once when our end closes, so this is only for one
// that hangs.
inline constexpr std::chrono::seconds kHelperReapWait{1};

enum class HelperReceived { kReply, kClosed, kStopped, kTimedOut, kMalformed, kFailed };

// The next reply, waiting until deadline (none: for ever) or stop. A message
// of the wrong size or magic, or with control data, is kMalformed.
HelperReceived ReceiveHelperReply(int channel, std::optional<HelperClock::time_point> deadline,
                                  const StopSignal* stop, helper::HelperReply& reply, int& error);

// Started and ready, or why not; with deadline for its answer. stopped:
// stop was raised first; arp: whether it said it can ask by ARP.
std::optional<SystemError> StartHelperReady(HelperProcess& helper, HelperClock::time_point deadline,
                                            const StopSignal* stop, bool& stopped, bool& arp);

// Starts the helper once to see that it is ready: the error when not;
// arp: whether it can ask by ARP.
std::optional<SystemError> ProbeHelper(const std::string& path, int answerTimeoutMs, bool& arp);

// The header and the addresses in chunks, each send waiting at most
// answerTimeoutMs; an error (with the helper reaped) when it took them not.
std::optional<SystemError> SendHelperRequest(HelperProcess& helper,
                                             const helper::SweepRequestHeader& header,
                                             std::span<const uint32_t> addresses,
                                             int answerTimeoutMs);

// Reaps a helper whose talk has ended or gone wrong: the error to report,
// with how it ended. got: what the last receive gave.
SystemError HelperTalkFailed(HelperProcess& helper, HelperReceived got, int error);

}  // namespace zarvent::probe
