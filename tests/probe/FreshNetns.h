#pragma once
// Runs a piece of a test in a child process inside a network namespace of its
// own (loopback up, nothing else), so that echo requests never leave it.
#include <functional>
#include <optional>
#include <string>

#include "MacAddress.h"

namespace zarvent::fakes {

// The child's report ("" = all well), or nothing when no namespace can be
// made here (not root).
std::optional<std::string> RunInFreshNetns(const std::function<std::string()>& body);

// Runs a shell command inside the current (child) namespace; false on failure.
bool Shell(const std::string& command);

// Writes a sysctl of the current namespace, e.g. "net/ipv4/ping_group_range".
bool WriteSysctl(const std::string& name, const std::string& value);

}  // namespace zarvent::fakes

namespace zarvent::fakes {

// A named namespace made from inside a fresh one, for a peer at the other end
// of a veth: "zvpres-PID-TAG", PID the body's process. Deleted when it goes;
// RunInFreshNetns deletes what a body that died left behind.
class PeerNetns {
 public:
  explicit PeerNetns(const std::string& tag);
  ~PeerNetns();
  PeerNetns(const PeerNetns&) = delete;
  PeerNetns& operator=(const PeerNetns&) = delete;
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  // Runs a shell command inside it; false on failure.
  bool Run(const std::string& command) const;

 private:
  std::string name_;
  bool ok_;
};

// "02:5a:22:00:00:01", as ip(8) takes a link address.
std::string MacText(const probe::MacAddress& mac);

// A peer on the bridge br0: eth0 in peer's namespace with mac and ip/24, its
// other end port on the bridge.
bool AddPeer(const PeerNetns& peer, const std::string& port, const probe::MacAddress& mac,
             const char* ip);

// Makes peer drop the echo requests it receives, so it answers only by ARP.
bool DropEchoRequests(const PeerNetns& peer);

}  // namespace zarvent::fakes

// Inside a body: collect a failure text instead of aborting.
#define NETNS_EXPECT(cond, report)                             \
  do {                                                         \
    if (!(cond)) (report) += std::string(#cond) + " failed; "; \
  } while (0)
