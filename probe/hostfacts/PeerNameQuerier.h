#pragma once
// Asks hosts for their own names and what they offer, many at once: a
// NetBIOS node-status query (UDP 137), a unicast mDNS reverse query and a
// unicast mDNS service type query (UDP 5353) to each, all sent at the same
// moment, on one background thread. Each host is asked from a socket of its
// own, on a port the system picks at random, with random ids: a host learns
// only the port it was asked from, so no host can answer for another. For
// hosts that the system resolver cannot name, and for what kind of device
// each is.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MdnsReverse.h"
#include "MdnsServices.h"
#include "NetbiosStatus.h"
#include "SystemError.h"

namespace zarvent::probe {

// What a host said its names are; "" where it did not answer. And what it
// said of itself beside them: none of it where it did not answer.
struct PeerNames {
  std::string netbios;  // e.g. "DESKTOP-1A2B3C"
  std::string mdns;     // e.g. "printer.local"
  // Its DNS-SD service types, e.g. "_ipp._tcp" (ParseServiceListReply).
  std::vector<std::string> services;
  // Roles among its NetBIOS names (NodeStatus).
  bool fileServer = false;
  bool domainController = false;
};

// Hosts asked at once, each holding its socket until done: the descriptors
// the querier takes at most (a /24's worth, which one wait answers). Asks
// beyond it wait for a host to be done.
inline constexpr int kMaxPeersInFlight = 256;

struct PeerNameOptions {
  // From the first query until done gets what has come.
  std::chrono::milliseconds timeout{800};
  // Repeats of an unanswered query, spread evenly over the timeout: one goes
  // out at half of it.
  int resends = 1;
  // Where the queries go, and where replies must come from.
  uint16_t netbiosPort = kNetbiosNamePort;
  uint16_t mdnsPort = kMdnsPort;
};

class PeerNameQuerier;

// Create's result: the running querier, or the reason there is none.
struct PeerNameQuerierOrError {
  std::unique_ptr<PeerNameQuerier> querier;
  // Set without a querier: the step that failed ("socket", "bind",
  // "eventfd", step::kThread, step::kMemory) and errno.
  std::optional<SystemError> error;
};

class PeerNameQuerier {
 public:
  using Done = std::function<void(uint32_t ip, const PeerNames& names)>;

  // Opens a socket to see that it can, and starts the thread. Failures of this machine (no
  // socket, no port, no thread) come back as error, never as missing names.
  static PeerNameQuerierOrError Create(const PeerNameOptions& options = {});

  // Stops as Stop() does. Must not run inside a done callback.
  ~PeerNameQuerier();
  PeerNameQuerier(const PeerNameQuerier&) = delete;
  PeerNameQuerier& operator=(const PeerNameQuerier&) = delete;

  // Sends the three queries to ip (network order) at once, from a socket of
  // ip's own, once fewer than kMaxPeersInFlight hosts are being asked. done
  // runs exactly once, on the querier's thread, when each query was answered
  // (both names given, the service types listed), refused (port unreachable)
  // or the timeout from its first send passed. A reply counts only on ip's
  // socket, from ip itself, from the protocol's port, with the query's
  // transaction id and for its question. Any thread may ask, done included.
  // False (and done never runs) once the querier is stopped or failed, or
  // for a null done.
  bool Ask(uint32_t ip, Done done);

  // The questions asked so far for ip end: no more resends, and their done
  // never runs (the name came from elsewhere). Asks after it are new questions.
  void Withdraw(uint32_t ip);

  // Ends the thread promptly; no done runs once Stop() returns, not even for
  // questions still open. Called from inside a done callback, it only ends
  // the calls that would follow.
  void Stop();

  // Why the thread ended on its own (nothing while it runs): a failure of
  // this machine, such as poll() failing, or no socket for a host while no
  // other host holds one. Open questions were done with what
  // had come by then.
  std::optional<SystemError> Error() const;

 private:
  class Worker;
  explicit PeerNameQuerier(std::unique_ptr<Worker> worker);
  std::unique_ptr<Worker> worker_;
};

}  // namespace zarvent::probe
