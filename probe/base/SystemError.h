#pragma once
// A local failure (a thread, a descriptor, a socket, memory, a kernel table)
// with what failed and the system's reason, captured right after the call.
#include <string>

namespace zarvent::probe {

struct SystemError {
  std::string what;  // the step that failed, e.g. "eventfd"
  int err = 0;       // errno right after it; 0 when there is none

  // "what: reason" in the system's words.
  std::string Message() const;

  // This machine ran short (descriptors, memory, buffers, processes or
  // threads): nothing the user may be allowed later would help.
  bool IsShortage() const;

  // Refused for want of a permission, or the one program that holds it is
  // not there: what a setting or a capability would mend.
  bool IsMissingPermission() const;
};

// errno now, as the failed call left it.
SystemError LastSystemError(std::string what);

}  // namespace zarvent::probe
