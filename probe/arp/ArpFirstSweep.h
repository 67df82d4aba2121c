#pragma once
// A scan's sweep where ARP can be sent: the on-link targets are asked by ARP
// first, and an echo request goes to one only once it has answered ARP (a
// silent on-link address cannot receive an echo: the kernel would only ask
// ARP again and drop it); the other targets are swept by echo from the
// start. Each answerer's echo goes as its ARP answer arrives, so the sweep
// takes about as long as the ARP side. Silent on-link targets never enter
// the kernel's neighbour table, so its pace bounds only the off-link sweep.
#include <optional>
#include <span>

#include "ArpAsker.h"
#include "EchoSweeper.h"

namespace zarvent::probe {

// As EchoProber::Sweep, with sightings to sighted on the calling thread,
// each before the echo verdict of its target. A silent on-link target is
// reported unanswered (kIpReqTimedOut) without an echo request. When ARP
// cannot be asked at all, every target is swept by echo as usual; when the
// ARP side gave up waiting for the user's earlier sweep, that is the error.
std::optional<SystemError> ArpFirstSweep(EchoSweeper& echo, ArpAsker& arp,
                                         std::span<const uint32_t> targets,
                                         const EchoSettings& echoSettings,
                                         const ArpSweepSettings& arpSettings,
                                         const EchoProber::DoneFn& done,
                                         const EchoProber::ArpFn& sighted, const StopSignal* stop);

// The ARP pace of a scan: rate requests per second over all its links (the
// default when 0 or less, at most kMaxArpRequestsPerSecond), a silent target's second request half
// a second after its first, half a second of listening after it; both shorter for an echo wait
// under a second (half of it each), so that a scan asked to be quick stays quick.
ArpSweepSettings ScanArpSettings(int rate, int echoWaitMs);

}  // namespace zarvent::probe
