// Stands in for zarvent-icmp-helper in the client's tests. It is started
// through a symbolic link whose name says how to misbehave, since the client
// passes nothing but the descriptor number.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "FakeIcmpHelper.h"
#include "IcmpHelperProtocol.h"

extern char** environ;

namespace {

using namespace zarvent::helper;
using zarvent::fakes::kFakeStartReportBase;

void Send(const void* data, std::size_t size, const std::vector<int>& fds) {
  iovec part{const_cast<void*>(data), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
  if (!fds.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds.data(), fds.size() * sizeof(int));
  }
  sendmsg(kIcmpHelperChannelFd, &message, MSG_NOSIGNAL);
}

void Report(std::int32_t error, const std::vector<int>& fds,
            std::uint32_t magic = kIcmpHelperMagic) {
  IcmpHelperReport report{magic, error};
  Send(&report, sizeof report, fds);
}

int Udp() { return socket(AF_INET, SOCK_DGRAM, 0); }

[[noreturn]] void Stay() {
  for (;;) pause();
}

// 0 when started as the client promises: argv {path, "3"}, no environment,
// the channel on descriptor 3 without close-on-exec, no blocked signal.
int StartProblems(int argc, char** argv) {
  int problems = 0;
  if (argc != 2 || std::strcmp(argv[1], "3") != 0) problems |= 1;
  if (environ && environ[0]) problems |= 2;
  int domain = -1;
  socklen_t size = sizeof domain;
  if (getsockopt(kIcmpHelperChannelFd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 ||
      domain != AF_UNIX)
    problems |= 4;
  int flags = fcntl(kIcmpHelperChannelFd, F_GETFD);
  if (flags < 0 || (flags & FD_CLOEXEC)) problems |= 8;
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  if (!sigisemptyset(&blocked)) problems |= 16;
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 0 ? argv[0] : "";
  mode = mode.substr(mode.rfind('/') + 1);
  if (mode == "exits-at-once") return 0;
  if (mode == "silent") Stay();
  if (mode == "closes-and-stays") {
    close(kIcmpHelperChannelFd);
    Stay();
  }
  if (mode == "sends-udp") Report(0, {Udp()});
  if (mode == "no-descriptor") Report(0, {});
  if (mode == "two-descriptors") Report(0, {Udp(), Udp()});
  if (mode == "error-with-descriptor") Report(EPERM, {Udp()});
  if (mode == "bad-magic") Report(0, {Udp()}, 0x12345678);
  if (mode == "short-report") Send("ZIH1", 4, {Udp()});
  if (mode == "long-report") Send("ZIH1ZIH1ZIH1", 12, {Udp()});
  if (mode == "reports-eacces") Report(EACCES, {});
  if (mode == "reports-start") Report(kFakeStartReportBase + StartProblems(argc, argv), {});
  if (mode == "raw-then-stays") {
    Report(0, {socket(AF_INET, SOCK_RAW, IPPROTO_ICMP)});
    Stay();
  }
  return 0;
}
