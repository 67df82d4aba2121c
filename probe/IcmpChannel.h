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

  // The error of the last kind tried when neither can be opened.
  // ZARVENT_ICMP_SOCKET=raw or =datagram forces one kind (for tests; ignored
  // in a program started with raised privileges).
  static OpenResult Open();
  // A raw ICMP socket opened elsewhere (by a privileged helper); takes it over.
  static OpenResult AdoptRaw(int fd);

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

// One line for the user on how to allow this program to send echo requests.
std::string IcmpPrivilegeHint(const std::string& executable);

}  // namespace zarvent::probe
