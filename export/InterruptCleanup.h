#pragma once
// Names an export has put on the disk for a moment (a temporary file beside
// the target, a scratch folder), removed should SIGINT, SIGTERM or SIGHUP end
// the program before the export removes or renames them itself.
//
// The handler is installed for a signal only while that signal would end the
// program anyway (its action is the default one): a signal the program
// ignores (nohup) or handles itself keeps its meaning. The handler removes
// what is registered, restores the default action and raises the signal
// again, so the program still ends by that signal. It calls only
// async-signal-safe functions.
#include <cstddef>
#include <string>

namespace zarvent::exporting {

class InterruptCleanup {
 public:
  enum class Kind {
    File,    // unlinked
    Folder,  // its files unlinked, then the folder removed
  };

  // Registers name, relative to folder (a descriptor that stays open until
  // this is destroyed, or AT_FDCWD with an absolute name). Register a name
  // before creating it, so that no moment leaves it behind; the name must be
  // one nobody else could have taken (a random one).
  InterruptCleanup(int folder, const std::string& name, Kind kind);
  // Forgets the name; what is on the disk stays as it is.
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // False when every place was taken (as many exports at once as places) or
  // the name was too long: the export goes on without the guard.
  bool armed() const { return slot_ != kNone; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t slot_ = kNone;
};

}  // namespace zarvent::exporting
