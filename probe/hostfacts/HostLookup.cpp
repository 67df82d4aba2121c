#include "HostLookup.h"
#include "OwnedFd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "PrintableText.h"

namespace zarvent::probe {

namespace {

bool IsResourceShortage(int err) {
  return err == EMFILE || err == ENFILE || err == ENOMEM || err == ENOBUFS;
}

// Resolver answers that tell nothing about the host but that this machine
// could not ask: out of memory, out of descriptors, and the like. The
// resolver does not always say so (a name source that cannot be opened is
// skipped, a server that cannot be asked is "try again"), so a failed lookup
// checks whether a socket could have been opened at all. The reason, or 0.
int LocalResolverFailure(int rc, int err) {
  if (rc == 0) return 0;
  if (rc == EAI_MEMORY) return ENOMEM;
  if (rc == EAI_SYSTEM && err != 0) return err;
  if (IsResourceShortage(err)) return err;
  const OwnedFd probe(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe.valid()) {
    int shortage = errno;
    return IsResourceShortage(shortage) ? shortage : 0;
  }
  return 0;
}

}  // namespace

LookupResult LookupHostName(uint32_t ip) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = ip;
  char host[NI_MAXHOST];
  errno = 0;
  int rc = getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                       NI_NAMEREQD);
  int err = errno;
  if (int local = LocalResolverFailure(rc, err))
    return LookupResult::Failed(SystemError{"getnameinfo", local});
  // A name with control characters, broken UTF-8 or invisible characters (a
  // hosts file takes any bytes, and some resolvers pass them on) is no name:
  // shown raw it would drive the terminal, forge a line of an export or pass
  // for another name.
  if (rc != 0 || !IsShownName(host)) return LookupResult::NoAnswer();
  return LookupResult::Found(host);
}

std::string FormatMac(const MacAddress& mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

std::optional<MacAddress> ParseMac(std::string_view text) {
  if (text.size() != 17) return std::nullopt;
  MacAddress mac{};
  for (std::size_t i = 0; i < 6; ++i) {
    if (i > 0 && text[i * 3 - 1] != '-') return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      char c = text[i * 3 + k];
      int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    mac[i] = static_cast<uint8_t>(value);
  }
  return mac;
}

std::optional<MacAddress> FindInArpTable(std::string_view table, uint32_t ip) {
  // IP address  HW type  Flags  HW address  Mask  Device
  std::istringstream in{std::string(table)};
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string addr, hwType, flags, hw;
    if (!(row >> addr >> hwType >> flags >> hw)) continue;
    in_addr parsed{};
    if (inet_pton(AF_INET, addr.c_str(), &parsed) != 1 || parsed.s_addr != ip) continue;
    unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
    if (!(f & 0x2)) continue;  // incomplete: no real MAC yet
    MacAddress mac{};
    unsigned v[6];
    char tail;
    if (hw.size() != 17 || std::sscanf(hw.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2],
                                       &v[3], &v[4], &v[5], &tail) != 6)
      continue;
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(v[i]);
    return mac;
  }
  return std::nullopt;
}

namespace {

// The MAC of the local interface that carries ip, if any carries it.
std::optional<MacAddress> LocalInterfaceMac(uint32_t ip, std::optional<SystemError>& failure) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    failure = LastSystemError("getifaddrs");
    return std::nullopt;
  }
  std::string name;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET &&
        reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == ip) {
      name = a->ifa_name;
      break;
    }
  }
  std::optional<MacAddress> mac;
  for (ifaddrs* a = list; a && !name.empty(); a = a->ifa_next) {
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_PACKET && name == a->ifa_name) {
      auto* ll = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
      if (ll->sll_halen != 6) break;
      MacAddress m;
      std::memcpy(m.data(), ll->sll_addr, 6);
      if (m != MacAddress{}) mac = m;  // loopback has no hardware address
      break;
    }
  }
  freeifaddrs(list);
  return mac;
}

}  // namespace

namespace {

// The whole of a kernel table file; nothing when it cannot be read.
std::optional<std::string> ReadKernelTable(const char* path, std::optional<SystemError>& failure) {
  const OwnedFd fd(open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    failure = LastSystemError(path);
    return std::nullopt;
  }
  std::string text;
  char chunk[8192];
  // Bounded: a neighbour table holds at most some thousands of lines.
  for (int reads = 0; reads < 4096; ++reads) {
    ssize_t n = read(fd.fd(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = LastSystemError(path);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

MacLookup GetMacAddress(uint32_t ip) {
  std::optional<SystemError> failure;
  auto table = ReadKernelTable("/proc/net/arp", failure);
  if (!table) return MacLookup::Failed(*failure);
  if (auto mac = FindInArpTable(*table, ip)) return MacLookup::Found(*mac);
  if (auto mac = LocalInterfaceMac(ip, failure)) return MacLookup::Found(*mac);
  if (failure) return MacLookup::Failed(*failure);
  return MacLookup::NoAnswer();
}

}  // namespace zarvent::probe
