#pragma once
// The concurrent part of a scan: one sweep of echo requests over the whole
// range, then name and MAC lookups for the answering addresses on a bounded
// set of threads. Outcomes are handed out strictly in ascending host order.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EchoProber.h"

namespace zarvent::scan {

struct ScanRequest {
  std::string prefix;  // as typed, trimmed
  int start = 0;
  int end = 0;
  probe::EchoSettings echo;  // the window's: 56 bytes, 1 ms, TTL 64, flags 0
  int maxLookups = 64;       // name lookups in flight at once
};

// The facts fetched for each answering address.
struct ScanFetchers {
  probe::EchoProber* echo = nullptr;
  std::function<std::string(const std::string&)> hostName;
  std::function<std::string(const std::string&)> macAddress;
};

struct AddressOutcome {
  int host = 0;
  std::string address;
  int probeError = 0;
  std::string name;  // only for an address that answered
  std::string mac;
};

// The address text of host n: the prefix exactly as typed, ".", n in decimal.
std::string AddressText(const std::string& prefix, int host);

class ScanRun {
 public:
  ScanRun(ScanRequest request, ScanFetchers fetchers);
  // Cancels and waits for the sweep; lookups still inside the resolver finish
  // on their own without holding anybody up.
  ~ScanRun();
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;

  void Start();
  void Cancel();

  // Readable whenever TakeReady() may have something new.
  int ReadyFd() const;
  // The outcomes that are ready next in host order (possibly none).
  std::vector<AddressOutcome> TakeReady();
  // Blocks until TakeReady() would give something or the run is done.
  void WaitReady() const;
  // Every outcome has been taken.
  bool Done() const;
  int AddressCount() const;

  struct State;  // shared with the lookup threads

 private:
  std::shared_ptr<State> state_;
  std::thread sweeper_;
};

}  // namespace zarvent::scan
