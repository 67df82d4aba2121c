/*
 * Starts the helper on one end of a socket pair and later reaps it. The constructor keeps its own
 * end only when the spawn worked, so a failed start leaves an error number and no channel. Finish
 * takes the pid out of the object, waits, and turns the wait status into one of the fixed keys.
 * The destructor calls it too, for a helper that nobody has finished.
 */
#include "HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "IcmpHelperProtocol.h"

namespace zarvent::probe {
namespace {

using namespace zarvent::helper;

// posix_spawn's dup2 of a descriptor onto itself would leave close-on-exec
// set, so the child's end must not already be the number the helper expects.
bool MoveOffChannelNumber(OwnedFd& fd) {
  if (fd.fd() != kIcmpHelperChannelFd) return true;
  // The search for a free number starts one above the expected one, so the new descriptor cannot
  // land on it again.
  int moved = fcntl(fd.fd(), F_DUPFD_CLOEXEC, kIcmpHelperChannelFd + 1);
  if (moved < 0) return false;
  fd.reset(moved);
  return true;
}

// The helper with the child's end as descriptor 3, an empty environment, no
// blocked signals and default signal actions. 0 or posix_spawn's error.
int Spawn(const std::string& path, int childEnd, pid_t* pid) {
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
  // The copy dup2 makes in the child has no close-on-exec flag, so it outlives the exec, while
  // both ends of the pair, made with SOCK_CLOEXEC, do not.
  int error = posix_spawn_file_actions_adddup2(&actions, childEnd, kIcmpHelperChannelFd);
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
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

std::string DescribeStatus(int status) {
  // The number follows the key: a helper ended by signal 11 gives "signal:11".
  if (WIFSIGNALED(status)) return std::string(kHelperExitSignal) + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case kHelperDone:
    case kHelperSocketFailed:
    case kHelperCapabilitiesKept:
    case kHelperTurnWaitTooLong:
      return "";  // its report says it all
    case kHelperUsage:
      return kHelperExitUsage;
    case kHelperNotUnixSocket:
      return kHelperExitNotUnixSocket;
    case kHelperNotProtected:
      return kHelperExitNotProtected;
    case kHelperBadRequest:
      return kHelperExitBadRequest;
    case kHelperSendFailed:
      return kHelperExitSendFailed;
    default:
      return std::string(kHelperExitCode) + std::to_string(WEXITSTATUS(status));
  }
}

}  // namespace

HelperProcess::HelperProcess(const std::string& path) : path_(path) {
  if (path.empty()) {
    error_ = ENOENT;
    return;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    error_ = errno;
    return;
  }
  OwnedFd ours(ends[0]), theirs(ends[1]);
  if (!MoveOffChannelNumber(theirs)) {
    error_ = errno;
    return;
  }
  if (int error = Spawn(path, theirs.fd(), &pid_)) {
    // A failed posix_spawn may leave any value in pid_, and started() and Finish both take a
    // positive one for a running child.
    pid_ = -1;
    error_ = error;
    return;
  }
  // Only the helper may hold the other end, so that its exit reads as the end of the stream.
  channel_ = std::move(ours);
}

HelperProcess::~HelperProcess() {
  // With the deadline already reached, Finish looks once and then kills a helper that has not
  // exited.
  if (pid_ > 0) Finish(Clock::now());
}

std::string HelperProcess::Finish(Clock::time_point deadline) {
  if (pid_ <= 0) return "";
  const pid_t pid = pid_;
  // Cleared before the wait, so a second Finish or the destructor cannot signal a pid that the
  // system may have given to another process.
  pid_ = -1;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return DescribeStatus(status);
    if (done < 0 && errno != EINTR) return "";  // reaped elsewhere (SIGCHLD ignored)
    // Tested after waitpid, so a helper that has already exited gives its real status even when
    // the deadline is past.
    if (Clock::now() >= deadline) break;
    timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "";
  }
  return kHelperExitKilled;
}

std::string DefaultHelperPath() {
  char path[PATH_MAX];
  ssize_t size = readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts a long path without an error, so a result that fills the buffer counts as cut
  // short.
  if (size <= 0 || size >= static_cast<ssize_t>(sizeof path)) return "";
  std::string self(path, static_cast<std::size_t>(size));
  std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return "";
  return self.substr(0, slash + 1) + kIcmpHelperName;
}

}  // namespace zarvent::probe
