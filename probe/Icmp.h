#pragma once
// TICMP: one echo target with its settings, resolution and hooks, over the
// shared sweep implementation.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "EchoSweeper.h"
#include "IcmpChannel.h"

namespace zarvent::probe {

class TICMPException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 28-byte echo reply record callers of the Windows echo API know.
struct IcmpEchoReply {
  uint32_t Address = 0;  // network order
  uint32_t Status = 0;
  uint32_t RoundTripTime = 0;  // ms
  uint16_t DataSize = 0;
  uint16_t Reserved = 0;
  uint32_t Data = 0;
  uint8_t Ttl = 0, Tos = 0, Flags = 0, OptionsSize = 0;
  uint32_t OptionsData = 0;
};
static_assert(sizeof(IcmpEchoReply) == 28);

class TICMP {
 public:
  using DisplayFn = std::function<void(TICMP& sender, const std::string& text)>;
  using RequestFn = std::function<void(TICMP& sender)>;
  using ReplyFn = std::function<void(TICMP& sender, int replies)>;

  // Throws TICMPException("Unable to get ping handle") when no ICMP socket can
  // be opened.
  TICMP();
  virtual ~TICMP();

  void SetTargetAddress(const std::string& address);
  const std::string& TargetAddress() const { return targetAddress_; }
  void ResolveTarget();
  int SendPing();

  EchoProber& Prober() { return *sweeper_; }
  IcmpChannel::Kind ChannelKind() const { return channel_->kind(); }

  // Settings and read-outs.
  int32_t DataSize = 56;
  int32_t TimeoutMs = 4000;
  int32_t TimeToLive = 64;
  int32_t IpFlags = 0;
  DisplayFn DisplayHook;
  RequestFn RequestHook;
  ReplyFn ReplyHook;

  IcmpEchoReply LastReply{};
  std::string ResolvedName;
  std::string ResolvedDotted;
  uint32_t TargetIP = kUnresolvable;
  int32_t ProbeError = 0;
  bool IsResolved = false;

 private:
  void Display(const std::string& text);
  std::string targetAddress_;
  std::unique_ptr<IcmpChannel> channel_;
  std::unique_ptr<EchoSweeper> sweeper_;
};

}  // namespace zarvent::probe
