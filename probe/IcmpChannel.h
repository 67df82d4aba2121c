#pragma once
// The ICMP socket: the unprivileged datagram kind where ping_group_range
// allows it, else a raw one (needs CAP_NET_RAW).
#include <memory>
#include <string>

namespace zarvent::probe {

class IcmpChannel {
 public:
  enum class Kind { Datagram, Raw };

  // Null when neither kind can be opened; *err receives errno of the last try.
  // ZARVENT_ICMP_SOCKET=raw or =datagram forces one kind (for tests).
  static std::unique_ptr<IcmpChannel> Open(int* err);

  ~IcmpChannel();
  IcmpChannel(const IcmpChannel&) = delete;
  IcmpChannel& operator=(const IcmpChannel&) = delete;

  Kind kind() const { return kind_; }
  int fd() const { return fd_; }

 private:
  IcmpChannel(int fd, Kind kind) : fd_(fd), kind_(kind) {}
  int fd_;
  Kind kind_;
};

// One line for the user on how to allow this program to send echo requests.
std::string IcmpPrivilegeHint(const std::string& executable);

}  // namespace zarvent::probe
