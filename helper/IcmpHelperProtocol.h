#pragma once
// What zarvent-icmp-helper and the program that starts it agree on. The
// helper's one argument names the SOCK_SEQPACKET Unix socket it talks on. It
// opens its raw ICMP socket, gives up every capability and says so (a
// HelperReply of type kReplyReady); then it takes one sweep request (a
// SweepRequestHeader, then the addresses in chunks), sweeps, answers one
// kReplyResult per address and a kReplyEnd, and exits with one of the codes
// below. Its socket never leaves it: no message carries a descriptor.
//
// Every request field is bounded here, in one place that the helper, its
// client and the fuzz target share.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "EchoProber.h"

namespace zarvent::helper {

inline constexpr const char* kIcmpHelperName = "zarvent-icmp-helper";
// The descriptor the starting program puts the helper's end of the socket on.
inline constexpr int kIcmpHelperChannelFd = 3;
// Accepted values of the argument; stdin, stdout and stderr are never the channel.
inline constexpr int kIcmpHelperFdMin = 3;
inline constexpr int kIcmpHelperFdMax = 1023;

inline constexpr std::uint32_t kIcmpHelperMagic = 0x5a494832;  // "ZIH2"

// Bounds of a request. Addresses per sweep: a /16. The rest are the command
// line's own limits.
inline constexpr std::uint32_t kMaxSweepAddresses = 65536;
inline constexpr std::uint32_t kAddressesPerChunk = 4096;  // 16 KiB per message
inline constexpr int kMaxPayload = 65500;
inline constexpr int kMaxTimeoutMs = 600000;
inline constexpr int kMaxRetries = 10;
inline constexpr int kMaxWindowMs = 600000;
// The helper's own pace: at most this many first requests in any window of
// kHelperWindowMs, whatever the client asks (a client's slower pace is kept).
// Faster than a scan paces its sweeps for the neighbour tables; each first
// request brings at most kMaxRetries resends, spread over the wait.
inline constexpr int kHelperFirstRequestsPerWindow = 1024;
inline constexpr int kHelperWindowMs = 250;
// How long the helper waits for its request once it has said it is ready.
inline constexpr int kRequestWaitMs = 10000;

struct SweepRequestHeader {
  std::uint32_t magic;
  std::uint32_t count;  // addresses that follow, 1..kMaxSweepAddresses
  std::int32_t size;    // echo data bytes, 0..kMaxPayload
  std::int32_t timeoutMs;
  std::int32_t ttl;    // 1..255
  std::int32_t flags;  // 0, or 2 (don't fragment)
  std::int32_t retries;
  std::int32_t maxInFlight;             // 0 (none) .. kMaxSweepAddresses
  std::int32_t firstRequestsPerWindow;  // 0 (none) or 1..kMaxSweepAddresses
  std::int32_t windowMs;                // 0 with no limit above, else 1..kMaxWindowMs
};
static_assert(sizeof(SweepRequestHeader) == 40);

enum HelperReplyType : std::uint32_t {
  kReplyReady = 1,   // error: 0, or the errno of socket()/dropping capabilities
  kReplyResult = 2,  // index, status, rttUs, ttl, dataSize of one address
  kReplyEnd = 3,     // error: 0, or the errno of the local failure that ended the sweep
};

struct HelperReply {
  std::uint32_t magic;
  std::uint32_t type;
  std::int32_t error;
  std::uint32_t index;
  std::int32_t status;
  std::int32_t ttl;
  std::int64_t rttUs;
  std::uint32_t dataSize;
  std::uint32_t reserved;
};
static_assert(sizeof(HelperReply) == 40);

enum IcmpHelperExit : int {
  kHelperDone = 0,              // the sweep ran and its end was sent
  kHelperUsage = 2,             // argument missing, extra, or not a number in range
  kHelperNotUnixSocket = 3,     // the argument names no AF_UNIX SOCK_SEQPACKET socket
  kHelperSocketFailed = 4,      // socket() failed; its errno was reported
  kHelperNotProtected = 5,      // could not make itself non-dumpable or set no_new_privs
  kHelperCapabilitiesKept = 6,  // could not drop every capability; reported
  kHelperSendFailed = 7,        // a reply could not be sent
  kHelperBadRequest = 8,        // a malformed or out-of-bounds request, or bytes after it
  kHelperClientGone = 9,        // the client closed its end before or during the sweep
  kHelperNoRequest = 10,        // no request within kRequestWaitMs
  kHelperSweepFailed = 11,      // a local failure ended the sweep; reported in the end
};

// What the header asks for, checked.
struct SweepRequest {
  std::uint32_t count = 0;
  probe::EchoSettings settings;
};

// Why a request was refused, for tests and the fuzz target.
enum class RequestFault {
  kSize,  // not exactly one header
  kMagic,
  kCount,
  kPayload,
  kTimeout,
  kTtl,
  kFlags,
  kRetries,
  kInFlight,
  kPace,
};

// The header of a request, checked against every bound above. The settings
// that come back already carry the helper's pace.
std::variant<SweepRequest, RequestFault> ParseSweepRequest(std::span<const std::uint8_t> message);

// One chunk of addresses: a whole number of them, 1..kAddressesPerChunk, and
// no more than still expected. Appended to addresses; false when refused.
bool TakeAddressChunk(std::span<const std::uint8_t> message, std::uint32_t expected,
                      std::vector<std::uint32_t>& addresses);

// The pace the helper sweeps at: the client's when it is slower, else its own.
probe::EchoSettings WithHelperPace(probe::EchoSettings settings);

// The header for settings and count, for the client.
SweepRequestHeader MakeSweepRequest(std::uint32_t count, const probe::EchoSettings& settings);

}  // namespace zarvent::helper
