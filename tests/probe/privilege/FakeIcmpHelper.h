#pragma once
// The fake helper's modes are the names of links to it. Before the sweep:
//   exits-at-once, silent, closes-and-stays, bad-magic, short-reply,
//   long-reply, reports-eacces, reports-start.
// Ready, then wrong during the sweep (it answers every address of the request):
//   index-out-of-range, index-twice, ends-early, exits-mid-sweep,
//   stays-after-end; with a wrong ARP sighting for
//   address 0 before its result: arp-mac-twice, arp-nine-macs (one more than
//   allowed), arp-group-mac, arp-zero-mac, arp-index-out-of-range; says it
//   cannot ask by ARP and still sends sightings: no-arp-but-sights.
// Ready, then right: answers-all (status = index, rtt = 1000 us * index);
// arp-answers (as answers-all, and when asked for ARP a sighting by MAC
// 02:00:00:00:HI:LO of each address before its result, LO:HI its index,
// address 0 also by 02:00:00:00:01:00); no-arp (says it cannot ask by ARP);
// waits-first (says it waits for the user's earlier sweep, then as
// arp-answers). Asked for ARP only, none sends a result, and arp-answers and
// waits-first sight only the even addresses (the odd ones stay silent);
// exits-mid-sweep sends a sighting of address 0 instead of its result.
// Wrong about waiting: waits-twice (says so twice, then as answers-all),
// waits-late (as arp-answers, but says so after address 0's answers).
// stalls: says it waits and never goes on. waits-too-long: says it waits,
// then ends with ETIMEDOUT; ends-timed-out: ends so without the wait.

namespace zarvent::fakes {

// reports-start reports this error plus a bit for each way its start differs
// from what the client promises (arguments, environment, descriptor 3, signal mask).
inline constexpr int kFakeStartReportBase = 20000;

}  // namespace zarvent::fakes
