#pragma once
// Whether the MACs that answered for an address are one device's or an
// address conflict. A Linux host with two interfaces on one link answers ARP
// for each of its addresses from both (arp_ignore 0, the default), so two
// MACs on one address alone prove nothing; two MACs that both answer for the
// same two or more addresses of a scan are one multi-homed device.
#include <vector>

#include "MacAddress.h"

namespace zarvent::scan {

enum class MacSharing {
  Single,      // no MAC or one
  MultiHomed,  // several MACs, all of one device
  Conflict,    // MACs of two or more devices
};

// macsPerAddress: the MACs seen for each address of one whole scan (any order,
// repeats counted once). Returns the judgement for each, in the same order.
// MACs joined by shared addresses are one device also through a third: a host
// with three interfaces is one device even when a lost reply leaves one pair
// of them on a single address. An address answered by such a device and by
// another MAC is a conflict: some other device holds it too.
std::vector<MacSharing> JudgeMacSharing(
    const std::vector<std::vector<probe::MacAddress>>& macsPerAddress);

}  // namespace zarvent::scan
