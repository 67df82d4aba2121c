/*
 * Checks how MACs are formatted, how they are found in the text of an ARP table, and what text
 * that is no address yields. It needs no namespace, since the table is passed in as a string.
 */
#include "HostLookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace zarvent::probe;

TEST(HostLookupTest, MacIsSixUpperCaseTwoDigitGroups) {
  EXPECT_EQ(FormatMac({0x00, 0x0a, 0xff, 0x1a, 0x2b, 0x3c}), "00-0A-FF-1A-2B-3C");
}

TEST(HostLookupTest, OnlyCompleteNeighbourEntriesGiveAMac) {
  const char* table =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "10.0.0.2         0x1         0x2         02:00:00:00:00:02     *        eth0\n"
      "10.0.0.3         0x1         0x0         00:00:00:00:00:00     *        eth0\n"
      "10.0.0.4         0x1         0x6         aa:bb:cc:dd:ee:ff     *        eth0\n"
      "10.0.0.5         0x1         0x2         zz:bb:cc:dd:ee:ff     *        eth0\n"
      "10.0.0.6\n"
      "10.0.0.7         0x1         0x2         02:00:00:00:00:07:99  *        eth0\n";
  struct Case {
    const char* ip;
    std::optional<MacBytes> mac;
  };
  for (const Case& c :
       {Case{"10.0.0.2", MacBytes{2, 0, 0, 0, 0, 2}}, Case{"10.0.0.3", std::nullopt},
        Case{"10.0.0.4", MacBytes{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}},
        Case{"10.0.0.5", std::nullopt}, Case{"10.0.0.6", std::nullopt},
        Case{"10.0.0.7", std::nullopt}, Case{"10.0.0.20", std::nullopt}}) {
    EXPECT_EQ(FindInArpTable(table, inet_addr(c.ip)), c.mac) << c.ip;
  }
  EXPECT_FALSE(FindInArpTable("", inet_addr("10.0.0.2")));
}

TEST(HostLookupTest, TextsThatAreNoAddressGiveNone) {
  EXPECT_EQ(GetMacAddress("not an address"), "无");
  EXPECT_EQ(LookupHostName("+10.0.0.1"), "无");
}
