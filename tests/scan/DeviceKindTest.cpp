/*
 * Checks ClassifyDevice against a table of device facts with their expected verdicts, and
 * DeviceKindKey against fixed strings. Small builders fill one sort of fact and leave the rest at
 * its default, so a row shows which fact decided, while All fills several to show which one wins.
 * A single parameterized test runs once per row and compares the kind, the basis and the evidence.
 * The row's label serves both as the printed value and as the source of the test's name.
 */
#include "DeviceKind.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace zarvent::scan;

namespace {

struct KindCase {
  const char* what;
  DeviceFacts facts;
  DeviceKind kind;
  KindBasis basis;
  std::vector<std::string> evidence;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

DeviceFacts Services(std::vector<std::string> services) {
  DeviceFacts facts;
  facts.services = std::move(services);
  return facts;
}

DeviceFacts Netbios(bool workstation, bool fileServer, bool domainController = false) {
  DeviceFacts facts;
  facts.netbiosWorkstation = workstation;
  facts.netbiosFileServer = fileServer;
  facts.netbiosDomainController = domainController;
  return facts;
}

DeviceFacts Vendor(std::string vendor) {
  DeviceFacts facts;
  facts.vendor = std::move(vendor);
  return facts;
}

DeviceFacts Ttl(int ttl) {
  DeviceFacts facts;
  facts.ttl = ttl;
  return facts;
}

// Every kind of fact at once: the stronger decides.
DeviceFacts All(std::vector<std::string> services) {
  // These facts disagree: the NetBIOS roles point to a computer, the maker and the TTL to network
  // gear. The verdict therefore tells which fact was used. With an empty service list the roles
  // are the strongest left.
  DeviceFacts facts = Netbios(true, true);
  facts.services = std::move(services);
  facts.vendor = "Cisco Systems, Inc";
  facts.ttl = 255;
  return facts;
}

class DeviceKindTest : public testing::TestWithParam<KindCase> {};

}  // namespace

TEST_P(DeviceKindTest, RulesDecideInTheirOrderAndKeepTheirEvidence) {
  const KindCase& c = GetParam();
  const KindVerdict verdict = ClassifyDevice(c.facts);
  EXPECT_EQ(verdict.kind, c.kind);
  EXPECT_EQ(verdict.basis, c.basis);
  // Whole vectors are compared, so a missing entry, an extra one or a different order fails the
  // row.
  EXPECT_EQ(verdict.evidence, c.evidence);
}

constexpr auto P = DeviceKind::Printer;
constexpr auto M = DeviceKind::Media;
constexpr auto Ph = DeviceKind::Phone;
constexpr auto C = DeviceKind::Computer;
constexpr auto S = DeviceKind::Server;
constexpr auto N = DeviceKind::Network;
constexpr auto H = DeviceKind::SmartHome;
constexpr auto U = DeviceKind::Unknown;
// The names starting with B say which sort of fact decided, those above say what the device was
// taken for.
constexpr auto BS = KindBasis::Services;
constexpr auto BN = KindBasis::Netbios;
constexpr auto BV = KindBasis::Vendor;
constexpr auto BT = KindBasis::Ttl;
constexpr auto B0 = KindBasis::None;

// Expected evidence follows the classifier's order and not the device's: the printer row lists
// _printer._tcp before _ipp._tcp but expects them the other way round, and _http._tcp is left out.
// The TTL rows pin the edges of the ranges: 97 and 128 both give Computer while 96 and 129 give
// Unknown, and 161 and 255 both give Network. When a rule is added or moved, give it a row that
// also matches a neighbouring rule, as the Mac sharing a printer does.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceKindTest,
    testing::Values(
        // Services: the matching ones are the evidence, in the table's order.
        KindCase{"printer",
                 Services({"_http._tcp", "_printer._tcp", "_ipp._tcp"}),
                 P,
                 BS,
                 {"_ipp._tcp", "_printer._tcp"}},
        KindCase{"Chromecast", Services({"_googlecast._tcp"}), M, BS, {"_googlecast._tcp"}},
        KindCase{"Apple TV",
                 Services({"_airplay._tcp", "_raop._tcp", "_companion-link._tcp"}),
                 M,
                 BS,
                 {"_airplay._tcp", "_raop._tcp"}},
        KindCase{"iPhone",
                 Services({"_companion-link._tcp", "_apple-mobdev2._tcp"}),
                 Ph,
                 BS,
                 {"_apple-mobdev2._tcp", "_companion-link._tcp"}},
        KindCase{"Mac, whose AirPlay receiver does not make it a TV",
                 Services({"_airplay._tcp", "_companion-link._tcp", "_ssh._tcp", "_rfb._tcp"}),
                 C,
                 BS,
                 {"_rfb._tcp", "_ssh._tcp"}},
        KindCase{"Linux host",
                 Services({"_workstation._tcp", "_sftp-ssh._tcp"}),
                 C,
                 BS,
                 {"_workstation._tcp", "_sftp-ssh._tcp"}},
        KindCase{"NAS, whose backup disk comes before its file sharing",
                 Services({"_smb._tcp", "_adisk._tcp", "_http._tcp"}),
                 S,
                 BS,
                 {"_adisk._tcp"}},
        KindCase{
            "Mac sharing a printer", Services({"_ssh._tcp", "_ipp._tcp"}), P, BS, {"_ipp._tcp"}},
        KindCase{"HomeKit accessory", Services({"_hap._tcp"}), H, BS, {"_hap._tcp"}},
        KindCase{"AirPort base station", Services({"_airport._tcp"}), N, BS, {"_airport._tcp"}},
        KindCase{"services that say nothing fall through to the weaker facts",
                 [] {
                   // The row needs two sorts of fact, which no builder offers, so a lambda called
                   // on the spot adds the services. Neither service decides anything, and the
                   // evidence is the maker's name alone.
                   DeviceFacts f = Vendor("Brother Industries, Ltd.");
                   f.services = {"_http._tcp", "_device-info._tcp"};
                   return f;
                 }(),
                 P,
                 BV,
                 {"Brother Industries, Ltd."}},
        KindCase{
            "services first of all facts", All({"_googlecast._tcp"}), M, BS, {"_googlecast._tcp"}},
        // NetBIOS roles.
        KindCase{"Windows workstation", Netbios(true, false), C, BN, {"workstation"}},
        KindCase{
            "Windows sharing files", Netbios(true, true), C, BN, {"workstation", "file-server"}},
        KindCase{"domain controller", Netbios(true, true, true), S, BN, {"domain-controller"}},
        KindCase{
            "NetBIOS before the maker and the TTL", All({}), C, BN, {"workstation", "file-server"}},
        // The maker: a whole word at the start of its name, any letter case.
        KindCase{"switch", Vendor("Cisco Systems, Inc"), N, BV, {"Cisco Systems, Inc"}},
        KindCase{"maker in other letter case", Vendor("UBIQUITI INC"), N, BV, {"UBIQUITI INC"}},
        KindCase{"IoT module", Vendor("Espressif Inc."), H, BV, {"Espressif Inc."}},
        KindCase{"NAS maker", Vendor("Synology Incorporated"), S, BV, {"Synology Incorporated"}},
        KindCase{"a longer word that starts alike", Vendor("Ciscoville Ltd"), U, B0, {}},
        KindCase{"the maker's name elsewhere in the text", Vendor("Not Cisco"), U, B0, {}},
        KindCase{"maker of everything", Vendor("Apple, Inc."), U, B0, {}},
        // The echo TTL, the weakest: a few hops below each start.
        KindCase{"router", Ttl(255), N, BT, {"255"}},
        KindCase{"router two hops away", Ttl(253), N, BT, {"253"}},
        KindCase{"Windows", Ttl(128), C, BT, {"128"}},
        KindCase{"Windows behind a router", Ttl(127), C, BT, {"127"}},
        KindCase{"everybody's start", Ttl(64), U, B0, {}},
        KindCase{"lowest Windows", Ttl(97), C, BT, {"97"}},
        KindCase{"between the starts", Ttl(96), U, B0, {}},
        KindCase{"above Windows' start", Ttl(129), U, B0, {}},
        KindCase{"lowest router", Ttl(161), N, BT, {"161"}},
        KindCase{"maker before the TTL",
                 [] {
                   // A TTL of 128 alone would give Computer, as in the Windows row. Here the maker
                   // wins, and the TTL does not appear in the evidence.
                   DeviceFacts f = Vendor("Seiko Epson Corporation");
                   f.ttl = 128;
                   return f;
                 }(),
                 P,
                 BV,
                 {"Seiko Epson Corporation"}},
        KindCase{"nothing known", DeviceFacts{}, U, B0, {}}),
    [](const testing::TestParamInfo<KindCase>& info) {
      // GoogleTest wants test names made of letters, digits and underscores, each unique within
      // the suite. "Apple TV" becomes Apple_TV, so two labels that differ just in punctuation
      // would clash.
      std::string name;
      // The cast in the loop is needed because isalnum is undefined for negative values, which a
      // plain char can hold for a non-ASCII byte.
      for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(DeviceKindKeyTest, EachKindHasItsFixedKey) {
  // The keys are written out as literals, so a changed key in the classifier fails here. Unknown
  // has an empty key instead of a word of its own.
  const std::pair<DeviceKind, std::string_view> keys[] = {
      {P, "printer"}, {M, "media"},   {Ph, "phone"},     {C, "computer"},
      {S, "server"},  {N, "network"}, {H, "smart-home"}, {U, ""}};
  for (const auto& [kind, key] : keys) EXPECT_EQ(DeviceKindKey(kind), key);
}
