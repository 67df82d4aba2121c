#pragma once
// What zarvent-icmp-helper and the program that starts it agree on: the
// helper's one argument names the Unix socket it answers on; it sends one
// report, with the raw ICMP socket attached (SCM_RIGHTS) when all went well,
// and exits with one of the codes below.
#include <cstdint>

namespace zarvent::helper {

inline constexpr const char* kIcmpHelperName = "zarvent-icmp-helper";
// The descriptor the starting program puts the helper's end of the socket on.
inline constexpr int kIcmpHelperChannelFd = 3;
// Accepted values of the argument; stdin, stdout and stderr are never the channel.
inline constexpr int kIcmpHelperFdMin = 3;
inline constexpr int kIcmpHelperFdMax = 1023;

inline constexpr std::uint32_t kIcmpHelperMagic = 0x5a494831;  // "ZIH1"

struct IcmpHelperReport {
  std::uint32_t magic;
  // 0: the socket is attached. Otherwise the errno of the step that failed
  // (socket(), the filter, dropping capabilities) and nothing is attached.
  std::int32_t error;
};
static_assert(sizeof(IcmpHelperReport) == 8);

enum IcmpHelperExit : int {
  kHelperSent = 0,              // report with the socket sent
  kHelperUsage = 2,             // argument missing, extra, or not a number in range
  kHelperNotUnixSocket = 3,     // the argument names no AF_UNIX socket
  kHelperSocketFailed = 4,      // socket() failed; its errno was reported
  kHelperFilterFailed = 5,      // ICMP_FILTER refused; its errno was reported
  kHelperCapabilitiesKept = 6,  // could not drop every capability; reported, no socket sent
  kHelperSendFailed = 7,        // the report could not be sent
};

}  // namespace zarvent::helper
