#pragma once
// A non-blocking IPv4 UDP socket on an ephemeral port (the system picks it at
// random): the thin layer between the name queries and the system's socket
// calls.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "OwnedFd.h"
#include "SystemError.h"

namespace zarvent::probe {

class UdpEndpoint {
 public:
  // Bound to a port the system picks, on all local addresses. Null when that
  // fails; error then holds the call that failed ("socket", "bind") and errno.
  static std::unique_ptr<UdpEndpoint> Open(SystemError& error);

  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  int fd() const { return fd_.fd(); }

  // One datagram to ip:port (both network order for ip, host order for port).
  // False when the system did not take it; a lost query is resent later.
  bool SendTo(uint32_t ip, uint16_t port, std::span<const uint8_t> bytes);

  struct Datagram {
    uint32_t ip;    // sender, network order
    uint16_t port;  // sender, host order
    std::span<const uint8_t> bytes;
  };
  // The next waiting datagram, read into buffer; nothing when none waits or
  // reading failed. A datagram larger than buffer is dropped (its bytes are
  // empty) rather than read in part.
  std::optional<Datagram> Receive(std::span<uint8_t> buffer);

  // A host's word that nothing listens on the port a datagram of ours went
  // to (ICMP port unreachable from that very address), with the start of
  // that datagram as it came back.
  struct Refusal {
    uint32_t ip;    // network order
    uint16_t port;  // host order
    std::span<const uint8_t> quoted;
  };
  // The next queued ICMP error that is such a refusal, read into buffer;
  // other errors are skipped. Nothing once the error queue is empty.
  std::optional<Refusal> ReceiveRefusal(std::span<uint8_t> buffer);

  // Clears a pending socket error so that poll() stops reporting it.
  void ClearError();

 private:
  explicit UdpEndpoint(OwnedFd fd) : fd_(std::move(fd)) {}
  OwnedFd fd_;
};

}  // namespace zarvent::probe
