#include "HostRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarvent;
using namespace zarvent::scan;

namespace {

const MacAddress kIntel{0x00, 0x1B, 0x21, 0, 0, 1};
const MacAddress kOther{0x00, 0x1B, 0x21, 0, 0, 2};
const MacAddress kLocal{0x02, 0x00, 0x00, 0, 0, 3};  // set locally

std::string Maker(const MacAddress& mac) {
  if (mac == kIntel) return "Intel";
  if (mac == kLocal) return "Cisco Systems, Inc";
  return "";
}

std::string Shown(const std::string& name) {
  return name == "xn--mller-pc-65a.local" ? "müller-pc.local" : name;
}

HostFacts Present(Presence presence) {
  HostFacts f;
  f.address = "010.0.0.9";
  f.ip = zarvent::probe::Ipv4Address{0x0a000009};
  f.presence = presence;
  return f;
}

}  // namespace

// The name rule: the resolver's name first, where it has none the host's
// NetBIOS name, then its mDNS name; each says where it came from, and is
// shown decoded.
TEST(HostRecordTest, TheNameAndItsSource) {
  struct Case {
    const char* resolver;
    probe::PeerNames peer;
    const char* name;
    NameSource source;
  };
  const Case cases[] = {
      {"pc.lab.example", {"PC", "pc.local"}, "pc.lab.example", NameSource::Resolver},
      {"", {"WINBOX-07", "winbox.local"}, "WINBOX-07", NameSource::Netbios},
      {"", {"", "macmini.local"}, "macmini.local", NameSource::Mdns},
      {"", {"", "xn--mller-pc-65a.local"}, "müller-pc.local", NameSource::Mdns},
      {"xn--mller-pc-65a.local", {}, "müller-pc.local", NameSource::Resolver},
      {"", {}, "", NameSource::None},
  };
  for (const Case& c : cases) {
    HostFacts f = Present(Presence::Answered);
    f.resolverName = c.resolver;
    f.peer = c.peer;
    const ResultRecord r = RecordOf(f, Maker, Shown);
    EXPECT_EQ(r.name, c.name) << c.resolver << "/" << c.peer.netbios << "/" << c.peer.mdns;
    EXPECT_EQ(r.nameSource, c.source) << c.name;
  }
  // Without a display form the name stays as received.
  HostFacts f = Present(Presence::Answered);
  f.peer.mdns = "xn--mller-pc-65a.local";
  EXPECT_EQ(RecordOf(f, Maker, nullptr).name, "xn--mller-pc-65a.local");
}

// The MACs: the neighbour entry's first, then the ARP replies' in their
// order, each once, each with its maker, looked up once per MAC.
TEST(HostRecordTest, TheMacsEachOnceWithTheirMakers) {
  struct Case {
    std::optional<MacAddress> neighbour;
    std::vector<MacAddress> arp;
    std::vector<SeenMac> macs;
  };
  const Case cases[] = {
      {kIntel, {}, {{kIntel, "Intel"}}},
      {kIntel, {kOther, kIntel}, {{kIntel, "Intel"}, {kOther, ""}}},
      {std::nullopt, {kOther, kIntel}, {{kOther, ""}, {kIntel, "Intel"}}},
      {kOther, {kOther}, {{kOther, ""}}},
      {std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    HostFacts f = Present(Presence::ArpOnly);
    f.neighbourMac = c.neighbour;
    f.arpMacs = c.arp;
    int lookups = 0;
    const VendorOf counted = [&](const MacAddress& mac) {
      ++lookups;
      return Maker(mac);
    };
    const ResultRecord r = RecordOf(f, counted, Shown);
    EXPECT_EQ(r.macs, c.macs);
    EXPECT_EQ(lookups, static_cast<int>(c.macs.size()));
    // Without a registry: the MACs, no makers.
    const ResultRecord bare = RecordOf(f, nullptr, Shown);
    ASSERT_EQ(bare.macs.size(), c.macs.size());
    for (std::size_t i = 0; i < bare.macs.size(); ++i) {
      EXPECT_EQ(bare.macs[i].mac, c.macs[i].mac);
      EXPECT_EQ(bare.macs[i].vendor, "");
    }
  }
}

// The kind from the host's services, its NetBIOS roles, the maker of its
// first MAC (unless set locally) and the echo TTL; its services kept.
TEST(HostRecordTest, TheKindFromTheSheetsFacts) {
  struct Case {
    probe::PeerNames peer;
    std::optional<MacAddress> mac;
    int ttl;
    DeviceKind kind;
    KindBasis basis;
    std::vector<std::string> evidence;
  };
  const Case cases[] = {
      {{"", "", {"_ipp._tcp"}},
       kIntel,
       128,
       DeviceKind::Printer,
       KindBasis::Services,
       {"_ipp._tcp"}},
      {{"DESKTOP-1", "", {}, true},
       kIntel,
       64,
       DeviceKind::Computer,
       KindBasis::Netbios,
       {"workstation", "file-server"}},
      {{}, std::nullopt, 255, DeviceKind::Network, KindBasis::Ttl, {"255"}},
      {{}, kLocal, 64, DeviceKind::Unknown, KindBasis::None, {}},
      {{}, kLocal, 0, DeviceKind::Unknown, KindBasis::None, {}},
  };
  for (const Case& c : cases) {
    HostFacts f = Present(Presence::Answered);
    f.peer = c.peer;
    f.neighbourMac = c.mac;
    f.ttl = c.ttl;
    const ResultRecord r = RecordOf(f, Maker, Shown);
    EXPECT_EQ(r.kind.kind, c.kind) << c.ttl;
    EXPECT_EQ(r.kind.basis, c.basis) << c.ttl;
    EXPECT_EQ(r.kind.evidence, c.evidence) << c.ttl;
    EXPECT_EQ(r.services, c.peer.services) << c.ttl;
  }
  // A maker that names a kind counts for a MAC it assigned.
  HostFacts f = Present(Presence::Answered);
  f.neighbourMac = kIntel;
  const VendorOf cisco = [](const MacAddress&) { return std::string("Cisco Systems, Inc"); };
  EXPECT_EQ(RecordOf(f, cisco, Shown).kind.basis, KindBasis::Vendor);
}

// Presence and the round trip: only an answer has one; an unreachable
// address's row holds its address as typed and nothing else.
TEST(HostRecordTest, PresenceAndTheRoundTrip) {
  struct Case {
    Presence presence;
    bool rtt;
  };
  for (const Case& c : {Case{Presence::Answered, true}, Case{Presence::ArpOnly, false},
                        Case{Presence::Unreachable, false}}) {
    HostFacts f = Present(c.presence);
    f.rttMs = 1.5;
    f.ttl = 255;
    f.resolverName = "pc.lab";
    f.neighbourMac = kIntel;
    f.peer.services = {"_ipp._tcp"};
    const ResultRecord r = RecordOf(f, Maker, Shown);
    EXPECT_EQ(r.address, "010.0.0.9");
    // The inventory keeps the number, whatever the notation.
    EXPECT_EQ(zarvent::probe::DottedDecimal(r.ip), "10.0.0.9");
    EXPECT_EQ(r.presence, c.presence);
    EXPECT_EQ(r.rttMs.has_value(), c.rtt);
    if (c.presence != Presence::Unreachable) continue;
    ResultRecord bare;
    bare.address = "010.0.0.9";
    EXPECT_EQ(r.name, bare.name);
    EXPECT_EQ(r.macs, bare.macs);
    EXPECT_EQ(r.kind, bare.kind);
    EXPECT_EQ(r.services, bare.services);
    EXPECT_EQ(r.nameSource, NameSource::None);
  }
}
