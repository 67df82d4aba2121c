#pragma once
// The fake helper's modes are the names of links to it. Before the sweep:
//   exits-at-once, silent, closes-and-stays, ready-with-descriptor, bad-magic,
//   short-reply, long-reply, reports-eacces, reports-start.
// Ready, then wrong during the sweep (it answers every address of the request):
//   index-out-of-range, index-twice, ends-early, exits-mid-sweep,
//   result-with-descriptor, stays-after-end.
// Ready, then right: answers-all (status = index, rtt = 1000 us * index).

namespace zarvent::fakes {

// reports-start reports this error plus a bit for each way its start differs
// from what the client promises (arguments, environment, descriptor 3, signal mask).
inline constexpr int kFakeStartReportBase = 20000;

}  // namespace zarvent::fakes
