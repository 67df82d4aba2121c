#pragma once
// Runs a piece of a test in a child process inside a network namespace of its
// own (loopback up, nothing else), so that echo requests never leave it.
#include <functional>
#include <optional>
#include <string>

namespace zarvent::fakes {

// The child's report ("" = all well), or nothing when no namespace can be
// made here (not root).
std::optional<std::string> RunInFreshNetns(const std::function<std::string()>& body);

// Runs a shell command inside the current (child) namespace; false on failure.
bool Shell(const std::string& command);

// Writes a sysctl of the current namespace, e.g. "net/ipv4/ping_group_range".
bool WriteSysctl(const std::string& name, const std::string& value);

}  // namespace zarvent::fakes

// Inside a body: collect a failure text instead of aborting.
#define NETNS_EXPECT(cond, report)                             \
  do {                                                         \
    if (!(cond)) (report) += std::string(#cond) + " failed; "; \
  } while (0)
