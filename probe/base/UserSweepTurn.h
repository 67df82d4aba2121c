#pragma once
// One sweep at a time for each user, across every privileged helper that
// user starts, so that what one user's helpers send together stays within
// one helper's budget. A process holds its user's turn while it holds an
// abstract Unix socket name made of the user's id and a slot number; the
// kernel drops the name with the last descriptor, so a helper that dies
// leaves nothing locked behind, and nothing is read from a file.
//
// Any user may bind any abstract name, so the owner of each name is asked of
// the kernel (sock_diag; never taken from the name): a name another user
// holds is skipped for the next slot, and only names held by the same user
// make a helper wait. Another user can thus neither release a user's turn
// nor take it; holding every slot makes that user's helpers wait, and they
// say so.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "OwnedFd.h"

namespace zarvent::probe {

class UserSweepTurn {
 public:
  // Names per user: a name another user took is skipped for the next one.
  static constexpr int kSlots = 16;

  // prefix: a name shared by the helpers, e.g. the program's.
  UserSweepTurn(std::string prefix, uid_t user) : prefix_(std::move(prefix)), user_(user) {}

  enum class Outcome {
    kHeld,         // this process holds the turn until it ends
    kInterrupted,  // watch became readable or hung up before
    kFailed,       // no name could be bound for a reason of this machine's: error()
  };
  // Waits until no other process of the user holds a turn before this one,
  // watching watchFd (the client's socket) all along. onLongWait runs once,
  // when the wait has lasted notice.
  Outcome Take(int watchFd, std::chrono::milliseconds notice,
               const std::function<void()>& onLongWait);

  // The abstract name of a slot, without its leading NUL.
  std::string SlotName(int slot) const;

  // After kFailed: the errno of the socket or bind that failed.
  int error() const { return error_; }

 private:
  bool Bind(int slot);

  std::string prefix_;
  uid_t user_;
  OwnedFd held_;
  int slot_ = -1;
  int error_ = 0;
};

}  // namespace zarvent::probe
