#pragma once
// Echo outcomes in the IP status numbering that Windows' echo API uses, because
// callers and users of this tool know those numbers (0 = answered).
namespace zarvent::probe {

enum IpStatus : int {
  kIpSuccess = 0,
  kIpDestNetUnreachable = 11002,
  kIpDestHostUnreachable = 11003,
  kIpDestProtUnreachable = 11004,
  kIpDestPortUnreachable = 11005,
  kIpNoResources = 11006,
  kIpPacketTooBig = 11009,
  kIpReqTimedOut = 11010,
  kIpBadRequest = 11011,
  kIpBadRoute = 11012,
  kIpTtlExpiredTransit = 11013,
  kIpTtlExpiredReassem = 11014,
  kIpParamProblem = 11015,
  kIpSourceQuench = 11016,
  kIpBadDestination = 11018,
  kIpGeneralFailure = 11050,
};

// Status for an ICMP error message (type, code) that refers to one of our probes.
int StatusForIcmpError(int type, int code);
// Status for a failed sendto() errno.
int StatusForSendErrno(int err);

}  // namespace zarvent::probe
