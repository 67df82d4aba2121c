/*
 * Gets a raw ICMP socket from a helper process, which opens it and passes it back over a Unix
 * socket pair. OpenRawIcmpThroughHelper spawns the helper, takes its single answer and reaps it,
 * all under one deadline, and judges the answer only afterwards, so that a refused answer leaves
 * no child behind. The socket is handed out once the report, the number of descriptors, the exit
 * status where known, and the socket's type all fit. Until then OwnedFd holds what arrived, and a
 * refusal closes it.
 */
#include "IcmpHelperClient.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "IcmpHelperProtocol.h"

namespace zarvent::probe {
namespace {

using Clock = std::chrono::steady_clock;
using namespace zarvent::helper;

// poll takes an int and reads a negative timeout as no limit, so a past deadline must become 0 and
// a far one INT_MAX. Parts of a millisecond are dropped: 0.9 ms left gives 0.
int RemainingMs(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : left >= INT_MAX ? INT_MAX : static_cast<int>(left);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// posix_spawn's dup2 of a descriptor onto itself would leave close-on-exec
// set, so the child's end must not already be the number the helper expects.
bool MoveOffChannelNumber(OwnedFd& fd) {
  if (fd.fd() != kIcmpHelperChannelFd) return true;
  // Starting the search one above the expected number keeps the duplicate from landing on it
  // again.
  int moved = fcntl(fd.fd(), F_DUPFD_CLOEXEC, kIcmpHelperChannelFd + 1);
  if (moved < 0) return false;
  fd.reset(moved);
  return true;
}

// The helper with the child's end as descriptor 3, an empty environment, no
// blocked signals and default signal actions. 0 or posix_spawn's error.
int SpawnHelper(const std::string& path, int childEnd, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int error = posix_spawn_file_actions_init(&actions)) return error;
  if (int error = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  int error = posix_spawn_file_actions_adddup2(&actions, childEnd, kIcmpHelperChannelFd);
  // The signal mask and ignored signals would otherwise carry over into the helper through exec.
  // Both attributes take effect only with the flags set below.
  if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);
  if (!error)
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!error) {
    std::string channel = std::to_string(kIcmpHelperChannelFd);
    std::string program = path;
    char* argv[] = {program.data(), channel.data(), nullptr};
    char* envp[] = {nullptr};
    error = posix_spawn(pid, path.c_str(), &actions, &attributes, argv, envp);
  }
  // Reached on success and failure alike; the early returns above cover the cases where one of the
  // two was never set up.
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// status means something only when known is true. killed can be set with known still false, when
// waitpid fails after the kill.
struct HelperExit {
  bool known = false;   // false when the child was reaped elsewhere (SIGCHLD ignored)
  bool killed = false;  // by us, at the deadline
  int status = 0;       // waitpid's
};

// Reaps the helper; past the deadline it is killed first.
HelperExit WaitForExit(pid_t pid, Clock::time_point deadline) {
  HelperExit result;
  for (;;) {
    // WNOHANG lets the deadline be checked between looks about a millisecond apart. The look comes
    // first, so a helper that has already exited is not killed even when time is up.
    pid_t done = waitpid(pid, &result.status, WNOHANG);
    if (done == pid) {
      result.known = true;
      return result;
    }
    if (done < 0 && errno != EINTR) return result;
    if (Clock::now() >= deadline) break;
    timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGKILL);
  result.killed = true;
  while (waitpid(pid, &result.status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  result.known = true;
  return result;
}

std::string DescribeExit(const HelperExit& exit) {
  if (!exit.known) return "";
  // Must come before the signal test: a helper killed at the deadline usually has a signal status
  // too, and would be described as ended by signal 9.
  if (exit.killed) return "（辅助程序未按时结束，已被终止）";
  if (WIFSIGNALED(exit.status))
    return "（辅助程序被信号 " + std::to_string(WTERMSIG(exit.status)) + " 终止）";
  switch (WEXITSTATUS(exit.status)) {
    case kHelperSent:
    case kHelperSocketFailed:
    case kHelperFilterFailed:
      return "";  // the report says it all
    case kHelperUsage:
      return "（辅助程序不接受所给的参数，可能与本程序版本不符）";
    case kHelperNotUnixSocket:
      return "（辅助程序没有收到Unix套接字）";
    case kHelperCapabilitiesKept:
      return "（辅助程序无法放弃其权能）";
    case kHelperSendFailed:
      return "（辅助程序无法发回套接字）";
    default:
      return "（辅助程序退出码 " + std::to_string(WEXITSTATUS(exit.status)) + "）";
  }
}

// Every descriptor the message carried, so that none is left open.
std::vector<OwnedFd> TakeDescriptors(msghdr& message) {
  std::vector<OwnedFd> fds;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len includes the header, whose padded size is CMSG_LEN(0). With a 16-byte header and
    // 4-byte ints, a cmsg_len of 24 means (24 - 16) / 4 = 2 descriptors.
    std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      // Copied bytewise because CMSG_DATA need not be aligned for an int.
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      fds.emplace_back(fd);
    }
  }
  return fds;
}

// ReceiveAnswer sets either report or error, not both. fds may be filled in both cases, and a
// failure the helper itself reports is in report->error, not in error.
struct Answer {
  std::optional<IcmpHelperReport> report;  // none: nothing well-formed arrived
  std::vector<OwnedFd> fds;
  int error = 0;  // why nothing arrived: ETIMEDOUT, a poll or recvmsg errno, EPROTO
};

Answer ReceiveAnswer(int channel, Clock::time_point deadline) {
  Answer answer;
  pollfd wait{channel, POLLIN, 0};
  for (;;) {
    // The time left is worked out anew each round, so interruptions by signals do not lengthen the
    // wait. A helper that exits without answering also wakes poll; recvmsg then gives 0 bytes,
    // which ends as EPROTO.
    int ready = poll(&wait, 1, RemainingMs(deadline));
    if (ready > 0) break;
    if (ready == 0) {
      answer.error = ETIMEDOUT;
      return answer;
    }
    if (errno != EINTR) {
      answer.error = errno;
      return answer;
    }
  }
  IcmpHelperReport report;
  iovec data{&report, sizeof report};
  // Room for more descriptors than the one expected, so that extra ones
  // arrive here and get closed instead of cutting the message short.
  alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t size;
  do {
    // MSG_CMSG_CLOEXEC marks the descriptors as they arrive, so a process started by another
    // thread in between cannot inherit them.
    size = recvmsg(channel, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (size < 0 && errno == EINTR);
  if (size < 0) {
    answer.error = errno;
    return answer;
  }
  // Taken before the message is checked, so that descriptors in a malformed one also get an owner
  // and are closed.
  answer.fds = TakeDescriptors(message);
  // A short message fails on size, a longer one is cut to fit and sets MSG_TRUNC, and control data
  // beyond the buffer sets MSG_CTRUNC.
  bool whole = size == static_cast<ssize_t>(sizeof report) &&
               !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
  if (whole && report.magic == kIcmpHelperMagic)
    answer.report = report;
  else
    answer.error = EPROTO;
  return answer;
}

// A failing getsockopt counts as a mismatch, so a descriptor that is not a socket at all gives
// false.
bool SocketOption(int fd, int name, int expected) {
  int value = -1;
  socklen_t size = sizeof value;
  return getsockopt(fd, SOL_SOCKET, name, &value, &size) == 0 && size == sizeof value &&
         value == expected;
}

bool IsRawIcmpSocket(int fd) {
  return SocketOption(fd, SO_DOMAIN, AF_INET) && SocketOption(fd, SO_TYPE, SOCK_RAW) &&
         SocketOption(fd, SO_PROTOCOL, IPPROTO_ICMP);
}

bool MakeNonBlockingCloseOnExec(int fd) {
  // F_SETFL replaces the status flags as a set, so the present ones are read first and kept.
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

IcmpHelperError RefusedReport(const std::string& path, int error, const HelperExit& exit) {
  // These two errors mean a missing right, which the user can grant, so the text says how; others
  // get the system's error text and how the helper ended.
  if (error == EPERM || error == EACCES) {
    return {error, "ICMP辅助程序 " + Quoted(path) +
                       " 没有打开原始套接字的权限。请以root运行 \"setcap cap_net_raw+ep " + path +
                       "\"，或运行 \"sysctl -w net.ipv4.ping_group_range='0 2147483647'\" "
                       "允许普通用户使用ICMP。"};
  }
  return {error, "ICMP辅助程序 " + Quoted(path) + " 无法打开原始ICMP套接字：" +
                     std::strerror(error) + DescribeExit(exit)};
}

IcmpHelperError Unusable(const std::string& path, const std::string& what, int error,
                         const HelperExit& exit) {
  return {error, "ICMP辅助程序 " + Quoted(path) + " " + what + DescribeExit(exit)};
}

}  // namespace

std::variant<OwnedFd, IcmpHelperError> OpenRawIcmpThroughHelper(const std::string& helperPath,
                                                                int timeoutMs) {
  if (helperPath.empty()) return IcmpHelperError{ENOENT, "找不到ICMP辅助程序（路径未知）。"};
  // One deadline covers both the answer and the exit: with 5000 ms and an answer after 4900, the
  // helper has about 100 ms left to exit before it is killed.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    // Saved first, since building the message may change errno.
    int error = errno;
    return IcmpHelperError{error,
                           std::string("无法为ICMP辅助程序建立套接字对：") + std::strerror(error)};
  }
  OwnedFd ours(ends[0]), theirs(ends[1]);
  if (!MoveOffChannelNumber(theirs)) {
    int error = errno;
    return IcmpHelperError{error,
                           std::string("无法为ICMP辅助程序准备描述符：") + std::strerror(error)};
  }
  pid_t pid = -1;
  if (int error = SpawnHelper(helperPath, theirs.fd(), &pid)) {
    return IcmpHelperError{
        error, "无法启动ICMP辅助程序 " + Quoted(helperPath) + "：" + std::strerror(error)};
  }
  // Only the helper may hold the other end, so that its exit reads as the end of the stream.
  theirs.reset();

  Answer answer = ReceiveAnswer(ours.fd(), deadline);
  // After a timeout the deadline has passed already, so a helper still running is killed here
  // almost at once.
  HelperExit exit = WaitForExit(pid, deadline);
  if (answer.error == ETIMEDOUT) {
    return Unusable(helperPath, "在 " + std::to_string(timeoutMs) + " 毫秒内没有答复", ETIMEDOUT,
                    exit);
  }
  if (!answer.report) return Unusable(helperPath, "没有给出有效的答复", EPROTO, exit);
  if (answer.report->error != 0) {
    // An error report must come alone; with a descriptor attached the answer contradicts itself
    // and counts as a broken protocol.
    if (!answer.fds.empty()) return Unusable(helperPath, "报告了错误却附带了描述符", EPROTO, exit);
    return RefusedReport(helperPath, answer.report->error, exit);
  }
  if (answer.fds.size() != 1) return Unusable(helperPath, "没有恰好发回一个描述符", EPROTO, exit);
  // An exit that could not be seen is let through, since with SIGCHLD ignored there is no status
  // to judge. A known one must be a normal exit with kHelperSent.
  if (exit.known &&
      (exit.killed || !WIFEXITED(exit.status) || WEXITSTATUS(exit.status) != kHelperSent)) {
    return Unusable(helperPath, "未正常结束", EPROTO, exit);
  }
  OwnedFd icmp = std::move(answer.fds.front());
  if (!IsRawIcmpSocket(icmp.fd()))
    return Unusable(helperPath, "发回的不是原始ICMP套接字", EPROTO, exit);
  if (!MakeNonBlockingCloseOnExec(icmp.fd())) {
    int error = errno;
    return Unusable(helperPath, std::string("发回的套接字无法设为非阻塞：") + std::strerror(error),
                    error, exit);
  }
  return icmp;
}

std::string DefaultHelperPath() {
  char path[PATH_MAX];
  ssize_t size = readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no terminator and cuts a long path without an error, so a result as long as the
  // buffer is refused.
  if (size <= 0 || size >= static_cast<ssize_t>(sizeof path)) return "";
  std::string self(path, static_cast<std::size_t>(size));
  std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return "";
  // The slash is kept: a program at /opt/x/prog gives "/opt/x/" followed by the helper's name.
  return self.substr(0, slash + 1) + kIcmpHelperName;
}

}  // namespace zarvent::probe
