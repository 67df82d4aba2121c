/*
 * Turns ICMP errors and failed sends into status numbers by plain switch lookup. Input without a
 * case of its own still gets a failure status, so neither function returns kIpSuccess.
 */
#include "IpStatus.h"

#include <cerrno>

namespace zarvent::probe {

int StatusForIcmpError(int type, int code) {
  switch (type) {
    case 3:  // destination unreachable
      switch (code) {
        case 0:
        case 6:
        case 9:
        case 11:
          return kIpDestNetUnreachable;
        case 2:
          return kIpDestProtUnreachable;
        case 3:
          return kIpDestPortUnreachable;
        case 4:
          return kIpPacketTooBig;
        case 5:
          return kIpBadRoute;
        default:
          // Codes 1 and 7, for instance, land here: an unlisted code still blames the host instead
          // of becoming a general failure.
          return kIpDestHostUnreachable;
      }
    case 4:
      return kIpSourceQuench;
    case 11:
      return code == 1 ? kIpTtlExpiredReassem : kIpTtlExpiredTransit;
    case 12:
      return kIpParamProblem;
    default:
      return kIpGeneralFailure;
  }
}

// Takes the errno saved right after the failed call.
int StatusForSendErrno(int err) {
  switch (err) {
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return kIpDestHostUnreachable;
    case ENETUNREACH:
    case ENETDOWN:
      return kIpDestNetUnreachable;
    case EMSGSIZE:
      return kIpPacketTooBig;
    case ENOBUFS:
    case ENOMEM:
      return kIpNoResources;
    case EINVAL:
      return kIpBadRequest;
    default:
      return kIpGeneralFailure;
  }
}

}  // namespace zarvent::probe
