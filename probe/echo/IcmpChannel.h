#pragma once
// The ICMP socket: the unprivileged datagram kind where ping_group_range
// allows it, else a raw one (needs CAP_NET_RAW).
#include <memory>
#include <string>
#include <variant>

#include "SystemError.h"

namespace zarvent::probe {

class IcmpChannel {
 public:
  enum class Kind { Datagram, Raw };
  using OpenResult = std::variant<std::unique_ptr<IcmpChannel>, SystemError>;

  // The datagram kind, else the raw kind; the error of the last try when
  // neither works. ZARVENT_ICMP_SOCKET=datagram or =raw forces one kind, any
  // other value neither (for tests; ignored in a program started with raised
  // privileges).
  static OpenResult Open();
  // Just this kind: the privileged helper wants its raw socket or nothing.
  static OpenResult Open(Kind kind);

  ~IcmpChannel();
  IcmpChannel(const IcmpChannel&) = delete;
  IcmpChannel& operator=(const IcmpChannel&) = delete;

  Kind kind() const { return kind_; }
  int fd() const { return fd_; }

 private:
  IcmpChannel(int fd, Kind kind) : fd_(fd), kind_(kind) {}
  static OpenResult Prepare(int fd, Kind kind);
  int fd_;
  Kind kind_;
};

}  // namespace zarvent::probe
