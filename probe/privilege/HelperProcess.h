#pragma once
// zarvent-icmp-helper as a child process: started with an empty environment
// and its end of a SOCK_SEQPACKET socket pair as descriptor 3, reaped (or
// killed at a deadline) once it is done.
#include <sys/types.h>

#include <chrono>
#include <string>

#include "OwnedFd.h"

namespace zarvent::probe {

// How a helper ended, as the fixed keys Finish gives (the texts library
// words them): its exit code or signal follows the ":" of the last two.
inline constexpr char kHelperExitUsage[] = "usage";
inline constexpr char kHelperExitNotUnixSocket[] = "no-unix-socket";
inline constexpr char kHelperExitNotProtected[] = "not-protected";
inline constexpr char kHelperExitBadRequest[] = "bad-request";
inline constexpr char kHelperExitSendFailed[] = "send-failed";
inline constexpr char kHelperExitKilled[] = "killed";
inline constexpr char kHelperExitCode[] = "exit:";
inline constexpr char kHelperExitSignal[] = "signal:";

class HelperProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Not started: error() holds posix_spawn's or the socket pair's errno.
  explicit HelperProcess(const std::string& path);
  // Kills and reaps a helper that is still running.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool started() const { return pid_ > 0; }
  int error() const { return error_; }
  int channel() const { return channel_.fd(); }
  const std::string& path() const { return path_; }

  // Our end goes: a helper still running sees its client leave.
  void CloseChannel() { channel_.reset(); }
  // Reaps the helper, killing it once deadline has passed. How it ended, as
  // one of the keys above ("" when its own report says it all or it could
  // not be seen): SystemError::detail.
  std::string Finish(Clock::time_point deadline);

 private:
  std::string path_;
  OwnedFd channel_;
  pid_t pid_ = -1;
  int error_ = 0;
};

// zarvent-icmp-helper in the folder of the running program (the package puts
// all its programs in /usr/lib/zarvent); empty when that folder is unknown.
std::string DefaultHelperPath();

}  // namespace zarvent::probe
