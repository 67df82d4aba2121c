#pragma once
// The fake helper's modes are the names of links to it:
//   exits-at-once, silent, closes-and-stays, sends-udp, no-descriptor,
//   two-descriptors, error-with-descriptor, bad-magic, short-report,
//   long-report, reports-eacces, reports-start, raw-then-stays (root).

namespace zarvent::fakes {

// reports-start reports this error plus a bit for each way its start differs
// from what the client promises (arguments, environment, descriptor 3, signal mask).
inline constexpr int kFakeStartReportBase = 20000;

}  // namespace zarvent::fakes
