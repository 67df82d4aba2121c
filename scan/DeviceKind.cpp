#include "DeviceKind.h"

#include <algorithm>
#include <cctype>

namespace zarvent::scan {
namespace {

// A service type that says what its host is, in the order they are tried:
// the first rule with a match decides. Specific roles come before general
// ones: a Mac shares AirPlay and a printer, a NAS offers SMB like any
// computer, an iPhone and a Mac both announce companion links.
struct ServiceRule {
  DeviceKind kind;
  std::vector<std::string_view> services;
};

const std::vector<ServiceRule>& ServiceRules() {
  static const std::vector<ServiceRule> rules = {
      {DeviceKind::Printer,
       {"_ipp._tcp", "_ipps._tcp", "_printer._tcp", "_pdl-datastream._tcp", "_scanner._tcp",
        "_uscan._tcp"}},
      {DeviceKind::Server, {"_adisk._tcp", "_nfs._tcp", "_afpovertcp._tcp", "_iscsi._tcp"}},
      {DeviceKind::Computer,
       {"_rfb._tcp", "_workstation._tcp", "_ssh._tcp", "_sftp-ssh._tcp", "_smb._tcp", "_rdp._tcp"}},
      {DeviceKind::Media,
       {"_airplay._tcp", "_googlecast._tcp", "_raop._tcp", "_spotify-connect._tcp",
        "_mediaremotetv._tcp", "_androidtvremote2._tcp", "_amzn-wplay._tcp", "_sonos._tcp"}},
      {DeviceKind::SmartHome,
       {"_hap._tcp", "_hap._udp", "_homekit._tcp", "_matter._tcp", "_matterc._udp", "_hue._tcp",
        "_miio._udp"}},
      {DeviceKind::Phone, {"_apple-mobdev2._tcp", "_companion-link._tcp"}},
      {DeviceKind::Network, {"_airport._tcp"}},
  };
  return rules;
}

// Makers whose cards sit in one kind of device, matched as a word at the
// start of the registry's name, any letter case.
struct VendorRule {
  DeviceKind kind;
  std::vector<std::string_view> makers;
};

const std::vector<VendorRule>& VendorRules() {
  static const std::vector<VendorRule> rules = {
      {DeviceKind::Printer,
       {"Brother", "Seiko Epson", "Lexmark", "Kyocera", "Xerox", "Ricoh", "Konica Minolta",
        "Zebra Technologies"}},
      {DeviceKind::Network,
       {"Cisco", "Ubiquiti", "TP-Link", "Netgear", "MikroTik", "Routerboard", "Juniper", "Aruba",
        "Ruckus", "Fortinet", "Zyxel", "D-Link"}},
      {DeviceKind::Server, {"Synology", "QNAP", "Super Micro"}},
      {DeviceKind::Media, {"Roku", "Sonos"}},
      {DeviceKind::SmartHome,
       {"Espressif", "Tuya", "Signify", "Philips Lighting", "Nest Labs", "ecobee", "iRobot",
        "Shelly"}},
  };
  return rules;
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return text.size() == word.size() || !std::isalnum(static_cast<unsigned char>(text[word.size()]));
}

std::optional<KindVerdict> ByServices(const std::vector<std::string>& services) {
  for (const ServiceRule& rule : ServiceRules()) {
    KindVerdict verdict{rule.kind, KindBasis::Services, {}};
    for (std::string_view service : rule.services)
      if (std::find(services.begin(), services.end(), service) != services.end())
        verdict.evidence.emplace_back(service);
    if (!verdict.evidence.empty()) return verdict;
  }
  return std::nullopt;
}

std::optional<KindVerdict> ByNetbios(const DeviceFacts& facts) {
  if (facts.netbiosDomainController)
    return KindVerdict{DeviceKind::Server, KindBasis::Netbios, {"domain-controller"}};
  if (!facts.netbiosWorkstation && !facts.netbiosFileServer) return std::nullopt;
  KindVerdict verdict{DeviceKind::Computer, KindBasis::Netbios, {}};
  if (facts.netbiosWorkstation) verdict.evidence.push_back("workstation");
  if (facts.netbiosFileServer) verdict.evidence.push_back("file-server");
  return verdict;
}

std::optional<KindVerdict> ByVendor(const std::string& vendor) {
  for (const VendorRule& rule : VendorRules())
    for (std::string_view maker : rule.makers)
      if (StartsWithWord(vendor, maker)) return KindVerdict{rule.kind, KindBasis::Vendor, {vendor}};
  return std::nullopt;
}

// Systems start their echo answers at 64 (Linux, macOS, Android, iOS), 128
// (Windows) or 255 (routers and switches); a few hops on the way take a
// little off. Only the two that are not everybody's say anything.
std::optional<KindVerdict> ByTtl(std::optional<int> ttl) {
  if (!ttl) return std::nullopt;
  const std::string evidence = std::to_string(*ttl);
  if (*ttl > 128 + 32 && *ttl <= 255)
    return KindVerdict{DeviceKind::Network, KindBasis::Ttl, {evidence}};
  if (*ttl > 64 + 32 && *ttl <= 128)
    return KindVerdict{DeviceKind::Computer, KindBasis::Ttl, {evidence}};
  return std::nullopt;
}

}  // namespace

KindVerdict ClassifyDevice(const DeviceFacts& facts) {
  if (auto verdict = ByServices(facts.services)) return *verdict;
  if (auto verdict = ByNetbios(facts)) return *verdict;
  if (auto verdict = ByVendor(facts.vendor)) return *verdict;
  if (auto verdict = ByTtl(facts.ttl)) return *verdict;
  return {};
}

std::string_view DeviceKindKey(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Printer:
      return "printer";
    case DeviceKind::Media:
      return "media";
    case DeviceKind::Phone:
      return "phone";
    case DeviceKind::Computer:
      return "computer";
    case DeviceKind::Server:
      return "server";
    case DeviceKind::Network:
      return "network";
    case DeviceKind::SmartHome:
      return "smart-home";
    case DeviceKind::Unknown:
      break;
  }
  return {};
}

}  // namespace zarvent::scan
