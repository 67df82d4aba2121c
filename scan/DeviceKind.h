#pragma once
// What kind of device a host is, from what it says of itself: a small table of
// rules over plain facts. Services decide first, then the NetBIOS roles, then
// the maker of its network card, then the TTL of its echo answer, the weakest
// hint. The verdict keeps the evidence that decided it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvent::scan {

enum class DeviceKind { Unknown, Printer, Media, Phone, Computer, Server, Network, SmartHome };

// Which kind of fact decided; None exactly for Unknown.
enum class KindBasis { None, Services, Netbios, Vendor, Ttl };

struct DeviceFacts {
  std::vector<std::string> services;  // DNS-SD service types, "_ipp._tcp"
  bool netbiosWorkstation = false;    // answered NetBIOS with its own name
  bool netbiosFileServer = false;
  bool netbiosDomainController = false;
  std::string vendor;      // the MAC's maker; empty when unknown or set locally
  std::optional<int> ttl;  // of the echo answer, as received
};

struct KindVerdict {
  DeviceKind kind = DeviceKind::Unknown;
  KindBasis basis = KindBasis::None;
  // The facts of the rule that decided: the services it matched (in the
  // table's order, which hosts' answers do not keep), the NetBIOS roles ("workstation",
  // "file-server", "domain-controller"), the vendor, or the TTL in decimal.
  std::vector<std::string> evidence;
  bool operator==(const KindVerdict&) const = default;
};

KindVerdict ClassifyDevice(const DeviceFacts& facts);

// The fixed English key scripts get: "printer", "media", "phone", "computer",
// "server", "network", "smart-home"; empty for Unknown.
std::string_view DeviceKindKey(DeviceKind kind);

}  // namespace zarvent::scan
