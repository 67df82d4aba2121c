#pragma once
// One sweep at a time for each user, across every privileged helper that
// user starts, so that what one user's helpers send together stays within
// one helper's budget. A process holds its user's turn while it holds an
// abstract Unix socket name made of the user's id and a number; the kernel
// drops the name with the last descriptor, so a helper that dies leaves
// nothing locked behind, and nothing is read from a file.
//
// Any user may bind any abstract name, so the owner of each name is asked of
// the kernel (sock_diag; never taken from the name), and only names the user
// holds count: a helper takes a number above every one its user holds,
// passing over those others hold, and waits for its user's lower numbers
// only. Another user can thus neither release a user's turn, nor take it,
// nor make it wait, however many names they hold. A number below its own
// that the kernel's list did not show (a list taken while names come and go
// can miss one) is bound for a moment to see that it is free; one that is
// not holds the helper back for a few more looks at most. Where the kernel
// cannot say who holds a name, nobody's can be told from another user's, and
// no helper waits.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "OwnedFd.h"

namespace zarvent::probe {

class UserSweepTurn {
 public:
  // prefix: a name shared by the helpers, e.g. the program's.
  UserSweepTurn(std::string prefix, uid_t user) : prefix_(std::move(prefix)), user_(user) {}

  enum class Outcome {
    kHeld,         // the turn is this process's until it ends (or nobody's can be told)
    kInterrupted,  // watch became readable or hung up before
    kTimedOut,     // the user's earlier sweep still went on at the deadline
    kFailed,       // no name could be bound for a reason of this machine's: error()
  };
  // Waits until no other process of the user holds a turn taken before this
  // one, watching watchFd (the client's socket) all along, for at most
  // deadline. onLongWait runs once, when the wait has lasted notice. Only
  // kHeld keeps a name: a turn that was not had goes back.
  Outcome Take(int watchFd, std::chrono::milliseconds notice, std::chrono::milliseconds deadline,
               const std::function<void()>& onLongWait);

  // The abstract name of a turn's number, without its leading NUL.
  std::string SlotName(std::uint64_t number) const;

  // After kFailed: the errno of the socket or bind that failed.
  int error() const { return error_; }

 private:
  bool Bind(std::uint64_t number);
  bool UnseenBelow(const std::set<std::uint64_t>& shown) const;

  std::string prefix_;
  uid_t user_;
  OwnedFd held_;
  std::uint64_t number_ = 0;
  int error_ = 0;
};

}  // namespace zarvent::probe
