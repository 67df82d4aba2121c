#pragma once
// What zarvent-icmp-helper and the program that starts it agree on. The
// helper's one argument names the SOCK_SEQPACKET Unix socket it talks on. It
// opens its raw ICMP socket and its packet sockets for ARP, gives up every
// capability and says so (a HelperReply of type kReplyReady, which also says
// whether it can ask by ARP); then it takes one sweep request (a
// SweepRequestHeader, then the addresses in chunks) and runs it:
//
//   arp  what it sends                  what it answers
//   0    echo requests                  one kReplyResult per address
//   1    ARP first on the link, echo    one kReplyResult per address, and a
//        to answerers and off-link      kReplyArp for each MAC that answered
//        addresses                      its ARP request for an address
//   2    ARP requests only              a kReplyArp for each such MAC
//
// then a kReplyEnd, and exits with one of the codes below. ARP goes only to
// addresses that can be a host on an Ethernet link of this machine, at most
// two requests each, at most arpRate requests a second. Its sockets never
// leave it: no message carries a descriptor. A kReplyWaiting before the results
// says it waits for the same user's earlier sweep; a kReplyEnd with ETIMEDOUT
// right after it, that the wait lasted kTurnWaitMs and nothing was sent.
//
// Every request field is bounded here, in one place that the helper, its
// client and the fuzz target share.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "EchoProber.h"
#include "MacAddress.h"
#include "SendBudget.h"

namespace zarvent::helper {

inline constexpr const char* kIcmpHelperName = "zarvent-icmp-helper";
// The descriptor the starting program puts the helper's end of the socket on.
inline constexpr int kIcmpHelperChannelFd = 3;
// Accepted values of the argument; stdin, stdout and stderr are never the channel.
inline constexpr int kIcmpHelperFdMin = 3;
inline constexpr int kIcmpHelperFdMax = 1023;

inline constexpr std::uint32_t kIcmpHelperMagic = 0x5a494834;  // "ZIH4"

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
// The ceiling on everything one helper sends, echo and ARP, resends and IP
// fragments included: what a /16 at the defaults needs (56 data bytes, one
// resend, two ARP requests per address) at the pace above: 4096 first echo
// requests a second, as many resends and twice as many ARP requests, 16384
// frames of 98 bytes (echo) and 42 bytes (ARP), 70 on average. One user's
// helpers sweep one at a time. Bursts of an eighth of a second.
inline constexpr probe::SendLimits kHelperSendLimits{16384, 16384 * 70, 2048, 2048 * 70};
// A client whose helper waits longer than this for the user's earlier sweep
// hears so (kReplyWaiting).
inline constexpr int kTurnNoticeMs = 500;
// How long a helper waits at most for the user's earlier sweep (the texts
// say five minutes): about ten times what a /16 takes at the defaults, so
// that only a sweep at a crawl or one that hangs makes the later one give up,
// and a scan run from a timer ends.
inline constexpr int kTurnWaitMs = 300000;
// ARP requests a second at most, whatever the client asks.
inline constexpr int kMaxArpRequestsPerSecond = probe::kMaxArpRequestsPerSecond;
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
  std::int32_t arp;                     // 0, 1 or 2: see the table above
  std::int32_t arpRate;                 // 0 with arp 0, else 1..kMaxArpRequestsPerSecond
};
static_assert(sizeof(SweepRequestHeader) == 48);

enum HelperReplyType : std::uint32_t {
  // error: 0, or the errno of socket()/dropping capabilities; arpError: 0
  // when it can also ask by ARP, else the errno of its packet socket.
  kReplyReady = 1,
  kReplyResult = 2,  // index, status, rttUs, ttl, dataSize of one address
  kReplyEnd = 3,     // error: 0, or the errno of the local failure that ended the sweep
  kReplyArp = 4,     // index, mac: an ARP reply from mac for that address
  // Before the results, once: the user's earlier sweep goes first.
  kReplyWaiting = 5,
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
  std::int32_t arpError;
  std::uint8_t mac[6];
  std::uint8_t reserved[2];
};
static_assert(sizeof(HelperReply) == 48);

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
  kHelperTurnWaitTooLong = 12,  // the user's earlier sweep outlasted kTurnWaitMs; reported
};

enum class ArpMode { kNone = 0, kArpFirst = 1, kArpOnly = 2 };

// What the header asks for, checked.
struct SweepRequest {
  std::uint32_t count = 0;
  probe::EchoSettings settings;
  ArpMode arp = ArpMode::kNone;
  int arpRate = 0;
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
  kArp,
  kArpRate,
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
SweepRequestHeader MakeSweepRequest(std::uint32_t count, const probe::EchoSettings& settings,
                                    ArpMode arp = ArpMode::kNone, int arpRate = 0);

// The client's check of the results and sightings of one sweep of count
// addresses, before it believes any: each address's result once (none when
// it asked for ARP only), and sightings only when it asked for ARP and the
// helper can, each for an
// address of the request, with a unicast MAC that is not zero, each MAC of an
// address once and no more than kMaxMacsPerAddress of them. A helper that
// breaks any of this is not ours.
class SweepReplies {
 public:
  SweepReplies(std::uint32_t count, ArpMode arp)
      : reported_(count, false), left_(arp == ArpMode::kArpOnly ? 0 : count), arp_(arp) {}

  enum class Taken {
    kResult,    // a result to deliver
    kSighting,  // a sighting to deliver
    kOther,     // neither (the end, or a type the caller judges)
    kRefused,   // a result or sighting that breaks the rules above
  };
  Taken Take(const HelperReply& reply);
  // Addresses whose result has not come yet.
  std::size_t left() const { return left_; }

 private:
  std::vector<bool> reported_;
  std::size_t left_;
  ArpMode arp_;
  std::unordered_map<std::uint32_t, std::vector<probe::MacAddress>> macs_;
};

}  // namespace zarvent::helper
