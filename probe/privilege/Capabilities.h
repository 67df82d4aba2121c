#pragma once
// Giving up capabilities once the sockets that need them are open, so that a
// program started with cap_net_raw (file capability) runs on without it.
#include <optional>

#include "SystemError.h"

namespace zarvent::probe {

// Empties the effective, permitted, inheritable and ambient sets and reads
// them back. Nothing when all are empty, else which step failed.
std::optional<SystemError> DropAllCapabilities();

// Whether the effective, permitted or inheritable set holds anything (the
// ambient set is always part of both permitted and inheritable).
bool HoldsAnyCapability();

}  // namespace zarvent::probe
