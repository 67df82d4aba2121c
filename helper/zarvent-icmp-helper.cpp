// zarvent-icmp-helper: the only zarvent program that holds a capability
// (cap_net_raw, from setcap). It opens a raw ICMP socket, gives up every
// capability and hands the socket over the AF_UNIX socket whose descriptor
// number is its one argument. It reads no environment, no locale and no file,
// so nothing a user controls runs while it holds the capability.
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "IcmpHelperProtocol.h"

namespace {

using namespace zarvent::helper;

// Strict decimal: digits only, no sign, no leading zero, within the range.
int ParseChannel(const char* text) {
  if (text[0] < '1' || text[0] > '9') return -1;
  int value = 0;
  for (int i = 0; text[i] != '\0'; ++i) {
    if (i >= 4 || text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value >= kIcmpHelperFdMin && value <= kIcmpHelperFdMax ? value : -1;
}

bool IsUnixSocket(int fd) {
  int domain = -1;
  socklen_t size = sizeof domain;
  return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && size == sizeof domain &&
         domain == AF_UNIX;
}

// Only echo replies and the errors that can quote a request reach the scanner.
bool SetIcmpFilter(int fd) {
  icmp_filter filter{};
  filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                  (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
  return setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
}

// Empty effective, permitted and inheritable sets (the kernel then clears the
// ambient set too), read back to be sure. 0 or the errno of what failed.
int DropEveryCapability() {
  cap_t none = cap_init();
  if (!none) return errno;
  int error = 0;
  if (cap_set_proc(none) != 0) {
    error = errno;
  } else if (cap_t now = cap_get_proc(); !now) {
    error = errno;
  } else {
    if (cap_compare(now, none) != 0) error = EPERM;
    cap_free(now);
  }
  cap_free(none);
  return error;
}

bool SendReport(int channel, int error, int icmp) {
  IcmpHelperReport report{kIcmpHelperMagic, error};
  iovec data{&report, sizeof report};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (icmp >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &icmp, sizeof icmp);
  }
  ssize_t sent;
  do {
    sent = sendmsg(channel, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof report);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return kHelperUsage;
  int channel = ParseChannel(argv[1]);
  if (channel < 0) return kHelperUsage;
  if (!IsUnixSocket(channel)) return kHelperNotUnixSocket;

  int status = kHelperSent;
  int error = 0;
  int icmp = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (icmp < 0) {
    error = errno;
    status = kHelperSocketFailed;
  } else if (!SetIcmpFilter(icmp)) {
    error = errno;
    status = kHelperFilterFailed;
    close(icmp);
    icmp = -1;
  }
  // Nothing from here on needs a capability, whatever happened above.
  if (int dropError = DropEveryCapability(); dropError != 0) {
    error = dropError;
    status = kHelperCapabilitiesKept;
    if (icmp >= 0) close(icmp);
    icmp = -1;
  }
  if (!SendReport(channel, error, icmp)) return kHelperSendFailed;
  return status;
}
