// Which addresses with several MACs are a conflict and which are answered by
// the interfaces of one multi-homed device, judged over a whole scan.
#include "MacSharing.h"

#include <gtest/gtest.h>

using namespace zarvent;
using scan::MacSharing;

namespace {

using Macs = std::vector<probe::MacAddress>;

constexpr probe::MacAddress kX{0x00, 0x1B, 0x21, 0, 0, 1};
constexpr probe::MacAddress kY{0x00, 0x1B, 0x21, 0, 0, 2};
constexpr probe::MacAddress kZ{0x02, 0x00, 0x00, 0, 0, 3};
constexpr probe::MacAddress kW{0x00, 0x1A, 0x2B, 0, 0, 4};

struct Case {
  const char* name;
  std::vector<Macs> scan;  // the MACs of each address
  std::vector<MacSharing> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MacSharingTest : public ::testing::TestWithParam<Case> {};

TEST_P(MacSharingTest, JudgesEachAddress) {
  EXPECT_EQ(scan::JudgeMacSharing(GetParam().scan), GetParam().expected);
}

constexpr MacSharing kSingle = MacSharing::Single;
constexpr MacSharing kMultiHomed = MacSharing::MultiHomed;
constexpr MacSharing kConflict = MacSharing::Conflict;

INSTANTIATE_TEST_SUITE_P(
    Scans, MacSharingTest,
    ::testing::Values(
        Case{"no MAC or one", {{}, {kX}, {kY}}, {kSingle, kSingle, kSingle}},
        Case{"a MAC repeated is one", {{kX, kX}}, {kSingle}},
        Case{"two MACs on one address only", {{kX, kY}, {kX}}, {kConflict, kSingle}},
        Case{"the same pair on two addresses",
             {{kX, kY}, {}, {kY, kX}},
             {kMultiHomed, kSingle, kMultiHomed}},
        Case{"the same pair on three addresses",
             {{kX, kY}, {kX, kY}, {kX, kY}},
             {kMultiHomed, kMultiHomed, kMultiHomed}},
        // A third device holds one of the two-interface host's addresses too:
        // that address is a conflict, the host's other one is not.
        Case{"a pair on two addresses, a third MAC on one of them",
             {{kX, kY, kZ}, {kX, kY}},
             {kConflict, kMultiHomed}},
        // One MAC answering elsewhere alone shares no address with the other.
        Case{"one MAC of the pair also answers elsewhere alone",
             {{kX, kY}, {kX}, {kY}},
             {kConflict, kSingle, kSingle}},
        Case{"three interfaces on two addresses",
             {{kX, kY, kZ}, {kZ, kY, kX}},
             {kMultiHomed, kMultiHomed}},
        // x-y and y-z are each one device, so x and z are too.
        Case{"devices joined through a third MAC",
             {{kX, kY}, {kX, kY}, {kY, kZ}, {kY, kZ}, {kX, kZ}},
             {kMultiHomed, kMultiHomed, kMultiHomed, kMultiHomed, kMultiHomed}},
        Case{"two multi-homed devices on one address",
             {{kX, kY}, {kX, kY}, {kZ, kW}, {kZ, kW}, {kX, kZ}},
             {kMultiHomed, kMultiHomed, kMultiHomed, kMultiHomed, kConflict}},
        Case{"two pairs, each on one address", {{kX, kY}, {kZ, kW}}, {kConflict, kConflict}},
        Case{"an empty scan", {}, {}}));

}  // namespace
