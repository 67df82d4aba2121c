/*
 * Sends one echo request at a time, as a sweep over a single address. The constructor opens the
 * channel and builds the sweeper on it. Setting a new address only marks the target unresolved;
 * the next SendPing resolves it, runs the sweep and copies the outcome into LastReply and
 * ProbeError. Hooks that are set run inside the call, so a slow hook holds up the ping.
 */
#include "Icmp.h"

#include <arpa/inet.h>
#include <netdb.h>

#include "IpStatus.h"

namespace zarvent::probe {

TICMP::TICMP() {
  int err = 0;
  channel_ = IcmpChannel::Open(&err);
  if (!channel_) throw TICMPException("Unable to get ping handle");
  sweeper_ = std::make_unique<EchoSweeper>(*channel_);
}

// Members are destroyed in reverse order of declaration, so sweeper_ goes before the channel_ it
// was built on.
TICMP::~TICMP() = default;

void TICMP::SetTargetAddress(const std::string& address) {
  if (address == targetAddress_) return;  // keeps an earlier resolution
  targetAddress_ = address;
  IsResolved = false;
}

void TICMP::Display(const std::string& text) {
  if (DisplayHook) DisplayHook(*this, text);
}

void TICMP::ResolveTarget() {
  TargetIP = inet_addr(targetAddress_.c_str());
  if (TargetIP != kUnresolvable) {
    ResolvedName = targetAddress_;
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(targetAddress_.c_str(), nullptr, &hints, &res);
    if (rc != 0 || !res) {
      ProbeError = kIpBadDestination;
      Display("Unable to resolve " + targetAddress_);
      // IsResolved stays false, so the next SendPing tries the name again.
      return;
    }
    TargetIP = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    // Copied before freeaddrinfo releases the list that owns the name.
    ResolvedName = res->ai_canonname ? res->ai_canonname : targetAddress_;
    freeaddrinfo(res);
  }
  in_addr a{TargetIP};
  char dotted[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a, dotted, sizeof dotted);
  ResolvedDotted = dotted;
  IsResolved = true;
}

int TICMP::SendPing() {
  ProbeError = 0;
  if (!IsResolved) ResolveTarget();
  if (TargetIP == kUnresolvable) {
    ProbeError = kIpBadDestination;
    Display("Invalid host address");
    return 0;
  }
  LastReply = {};
  if (RequestHook) RequestHook(*this);
  EchoSettings settings{DataSize, TimeoutMs, TimeToLive, IpFlags};
  // Stands as the outcome if the sweep returns without reporting a result.
  EchoResult result{kIpGeneralFailure};
  uint32_t target = TargetIP;
  sweeper_->sweep(
      {&target, 1}, settings, [&](std::size_t, const EchoResult& r) { result = r; }, nullptr);
  ProbeError = result.status;
  int replies = result.status == kIpSuccess ? 1 : 0;
  LastReply.Address = TargetIP;
  LastReply.Status = static_cast<uint32_t>(result.status);
  // Whole milliseconds, rounded down: a count of 1999 gives 1.
  LastReply.RoundTripTime = static_cast<uint32_t>(result.rtt.count() / 1000);
  LastReply.DataSize = static_cast<uint16_t>(result.dataSize);
  LastReply.Ttl = static_cast<uint8_t>(result.ttl);
  if (ReplyHook) ReplyHook(*this, replies);
  return replies;
}

}  // namespace zarvent::probe
