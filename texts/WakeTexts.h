#pragma once
// What a wake on our local networks did, network by network, in the same
// words in the window and on the command line.
#include <string>

#include "LocalNetworkWake.h"
#include "MacAddress.h"

namespace zarvent::texts {

// "网络 192.168.1.0/24（eth0）": a network of ours and its interface (a
// blank instead when its name is not fit to show).
std::string WakeNetworkText(const wake::WakeNetwork& network);
// "已向网络 192.168.1.0/24（eth0）广播唤醒包 (00-1B-21-0A-0B-0C)", or that the
// send there failed, with the system's reason.
std::string WakeSentText(const wake::WakeSent& sent, const probe::MacAddress& mac);

}  // namespace zarvent::texts
