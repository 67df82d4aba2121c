#pragma once
// Our end of an Ethernet link: what an ARP request needs to be sent from it.
#include <cstdint>
#include <string>

#include "MacAddress.h"

namespace zarvent::probe {

struct LinkEndpoint {
  std::string interface;  // the device's name, for messages
  int interfaceIndex = 0;
  MacAddress mac{};
  uint32_t address = 0;  // our IPv4 address on it, network byte order
};

}  // namespace zarvent::probe
