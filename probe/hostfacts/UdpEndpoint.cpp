#include "UdpEndpoint.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarvent::probe {

std::string CallFailureText(const char* call, int code) {
  return std::string(call) + "(): " + std::strerror(code);
}

std::unique_ptr<UdpEndpoint> UdpEndpoint::Open(std::string& error) {
  OwnedFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = CallFailureText("socket", errno);
    return nullptr;
  }
  // Replies of a whole subnet may arrive at once.
  int buf = 256 * 1024;
  setsockopt(fd.fd(), SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  if (bind(fd.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    error = CallFailureText("bind", errno);
    return nullptr;
  }
  return std::unique_ptr<UdpEndpoint>(new UdpEndpoint(std::move(fd)));
}

bool UdpEndpoint::SendTo(uint32_t ip, uint16_t port, std::span<const uint8_t> bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;
  to.sin_port = htons(port);
  ssize_t sent = sendto(fd_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                        reinterpret_cast<sockaddr*>(&to), sizeof to);
  return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<UdpEndpoint::Datagram> UdpEndpoint::Receive(std::span<uint8_t> buffer) {
  sockaddr_in from{};
  socklen_t length = sizeof from;
  // MSG_TRUNC: the result is the datagram's real size, so a cut one shows.
  ssize_t n = recvfrom(fd_.fd(), buffer.data(), buffer.size(), MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 0) return std::nullopt;
  Datagram d{from.sin_addr.s_addr, ntohs(from.sin_port), {}};
  if (length >= sizeof from && from.sin_family == AF_INET &&
      static_cast<std::size_t>(n) <= buffer.size())
    d.bytes = buffer.first(static_cast<std::size_t>(n));
  return d;
}

void UdpEndpoint::ClearError() {
  int error = 0;
  socklen_t length = sizeof error;
  getsockopt(fd_.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
}

}  // namespace zarvent::probe
