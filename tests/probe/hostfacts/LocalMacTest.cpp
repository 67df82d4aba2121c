#include "LocalMac.h"

#include <gtest/gtest.h>

#include "HostLookup.h"

using namespace zarvent::probe;

TEST(LocalMacTest, OnlyTheUniversalLocalBitCounts) {
  struct Case {
    const char* mac;
    bool local;
  };
  const Case cases[] = {
      {"00-1B-21-0A-0B-0C", false},  // registered to a maker
      {"02-00-00-00-00-00", true},   // the bit alone
      {"DA-A1-19-5E-3C-77", true},   // a randomised Wi-Fi address
      {"01-00-5E-00-00-FB", false},  // multicast bit, not the local one
      {"03-00-00-00-00-01", true},   // both bits
      {"FD-FF-FF-FF-FF-FF", false},  // every bit but the local one
      {"FF-FF-FF-FF-FF-FF", true},   // broadcast has it set too
      {"00-00-00-00-00-02", false},  // the bit in the last byte is no sign
  };
  for (const Case& c : cases) {
    auto mac = ParseMac(c.mac);
    ASSERT_TRUE(mac) << c.mac;
    EXPECT_EQ(IsLocallyAdministered(*mac), c.local) << c.mac;
  }
}
