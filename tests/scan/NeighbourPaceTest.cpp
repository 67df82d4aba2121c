#include "NeighbourPace.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/route.h>

using namespace zarvent;

namespace {

uint32_t Ip(const char* text) { return inet_addr(text); }

probe::Route Net(const char* destination, const char* mask, const char* gateway = "0.0.0.0") {
  probe::Route r;
  r.interface = "eth0";
  r.destination = ntohl(inet_addr(destination));
  r.mask = ntohl(inet_addr(mask));
  r.gateway = ntohl(inet_addr(gateway));
  r.flags = RTF_UP | (r.gateway ? RTF_GATEWAY : 0);
  return r;
}

}  // namespace

// New addresses are paced by the neighbour table that must resolve them: half
// of ours on the link, half of Linux's default behind a router, the smaller
// when both; none for loopback or addresses no route reaches.
TEST(NeighbourPaceTest, HalfATableOfNewAddressesPerWindow) {
  const std::vector<probe::Route> routes{Net("192.168.1.0", "255.255.255.0"),
                                         Net("0.0.0.0", "0.0.0.0", "192.168.1.1")};
  struct Case {
    std::vector<uint32_t> targets;
    int ownLimit;
    int perWindow;
  };
  const Case cases[] = {
      {{Ip("192.168.1.7")}, 1024, 512},                  // on the link: half of ours
      {{Ip("192.168.1.7")}, 4096, 2048},                 // a bigger table of ours
      {{Ip("10.88.0.5")}, 4096, 512},                    // behind the router: half of its default
      {{Ip("10.88.0.5"), Ip("192.168.1.7")}, 400, 200},  // both: the smaller
      {{Ip("127.0.0.1")}, 1024, 0},                      // loopback resolves nothing
      {{}, 1024, 0},
  };
  for (const Case& c : cases) {
    const scan::NeighbourPace pace = scan::PaceForNeighbourTables(c.targets, routes, c.ownLimit);
    EXPECT_EQ(pace.firstRequestsPerWindow, c.perWindow) << c.targets.size() << " " << c.ownLimit;
    // Longer than ARP takes to give up (3 probes, 1 s apart), or no window.
    EXPECT_EQ(pace.windowMs > 3000, c.perWindow > 0);
  }
  EXPECT_EQ(scan::PaceForNeighbourTables({Ip("10.88.0.5")}, {}, 1024).firstRequestsPerWindow, 0);
}
