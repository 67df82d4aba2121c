#include "RouteTable.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <fstream>

using namespace zarvent::probe;

namespace {

uint32_t Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return ntohl(a.s_addr);
}

// /proc/net/route of a little-endian machine (addresses are printed as their
// network-order bytes read as a native integer), with rows that a careless
// reader could mistake for routes.
constexpr char kTable[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    // default via 192.168.1.1
    "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    // 192.168.1.0/24 on eth0
    "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    // 10.0.0.0/8 on wg0
    "wg0\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
    // 10.16.0.0/16 via 192.168.1.2: longer than the /8
    "eth0\t0000100A\t0201A8C0\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
    // unreachable 10.16.5.0/24
    "*\t0005100A\t00000000\t0201\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    // blackhole 172.16.0.0/12
    "*\t000010AC\t00000000\t0001\t0\t0\t0\t0000F0FF\t0\t0\t0\n"
    // 192.168.7.0/24 on eth1 at metric 200, and via 192.168.1.3 at metric 10
    "eth1\t0007A8C0\t00000000\t0001\t0\t0\t200\t00FFFFFF\t0\t0\t0\n"
    "eth0\t0007A8C0\t0301A8C0\t0003\t0\t0\t10\t00FFFFFF\t0\t0\t0\n"
    // 192.168.9.0/24 on eth2, not up
    "eth2\t0009A8C0\t00000000\t0000\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    // not routes
    "garbage\n"
    "eth3\t0008A8C0\t00000000\t0001\n"
    "eth3\t10008A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "eth3\t0008A8C0\t-0000001\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "eth3\t0008A8C0\t00000000\t0001\t0\t0\tlow\t00FFFFFF\t0\t0\t0\n"
    "\n";

class RouteTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if constexpr (std::endian::native != std::endian::little)
      GTEST_SKIP() << "the table text is from a little-endian machine";
    routes_ = ParseRouteTable(kTable);
  }
  std::vector<Route> routes_;
};

}  // namespace

TEST_F(RouteTableTest, ReadsEveryWellFormedRow) {
  ASSERT_EQ(routes_.size(), 9u);
  const Route& viaRouter = routes_[3];
  EXPECT_EQ(viaRouter.interface, "eth0");
  EXPECT_EQ(viaRouter.destination, Ip("10.16.0.0"));
  EXPECT_EQ(viaRouter.gateway, Ip("192.168.1.2"));
  EXPECT_EQ(viaRouter.mask, Ip("255.255.0.0"));
  EXPECT_EQ(viaRouter.flags, 3u);
  EXPECT_EQ(routes_[0].metric, 100);
}

TEST_F(RouteTableTest, OnLinkOnlyWhenTheChosenRouteHasNoGateway) {
  struct Case {
    const char* ip;
    bool onLink;
  };
  const Case cases[] = {
      {"192.168.1.77", true}, {"10.1.2.3", true}, {"8.8.8.8", false},  // default route
      {"10.16.0.9", false},    // longest match goes through a router
      {"10.16.5.1", false},    // unreachable
      {"172.20.0.1", false},   // blackhole
      {"192.168.7.5", false},  // lower metric through a router
      {"192.168.9.5", false},  // route down: default route
  };
  for (const Case& c : cases) EXPECT_EQ(IsOnLink(Ip(c.ip), routes_), c.onLink) << c.ip;
  EXPECT_FALSE(IsOnLink(Ip("192.168.1.77"), {}));
  EXPECT_EQ(RouteFor(Ip("192.168.9.5"), routes_)->gateway, Ip("192.168.1.1"));
}

TEST_F(RouteTableTest, ReadsTheFileAndToleratesItsAbsence) {
  char path[] = "/tmp/zarvent-route-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << kTable;
  EXPECT_EQ(ReadRouteTable(path).size(), routes_.size());
  unlink(path);
  EXPECT_TRUE(ReadRouteTable("/nonexistent/route").empty());
}
