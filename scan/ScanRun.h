#pragma once
// Core, the lowest of the three scan layers (ScanRun here, ScanSession above
// it, the window's ScanRunner on top): the concurrent part of a scan: one sweep of echo requests
// over all targets, then name and MAC lookups for the present addresses (answered, or answered
// ARP only) on a bounded set of threads. Outcomes are handed out strictly in target order.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "EchoProber.h"
#include "HostLookup.h"
#include "LookupResult.h"
#include "NeighbourTable.h"
#include "PeerNameQuerier.h"
#include "ResultRecord.h"
#include "ScanTarget.h"

namespace zarvent::scan {

// A local failure ended the scan (a thread, a descriptor, memory, a kernel
// table); the message says what failed and why.
class ScanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A wait that fits real LANs (Wi-Fi clients, phones in power save answer
// late), from each address's first request, with one resend half-way: every
// address is waited for at once, so a scan costs about one wait.
inline constexpr probe::EchoSettings kDefaultEchoSettings{56, 1000, 64, 0, 1};

struct ScanRequest {
  std::vector<ScanTarget> targets;
  probe::EchoSettings echo = kDefaultEchoSettings;
  int maxLookups = 64;  // name lookups in flight at once
};

// The facts fetched for each present address.
struct ScanFetchers {
  probe::EchoProber* echo = nullptr;
  std::function<probe::LookupResult(uint32_t ip)> hostName;
  // In FormatMac's form; any other text counts as no answer.
  std::function<probe::LookupResult(uint32_t ip)> macAddress;
  // The maker of a network card; empty when unknown.
  std::function<std::string(const probe::MacAddress& mac)> vendorOf;
  // Asks the host itself for its names and services, right when it answered,
  // while the resolver is asked; done runs once, and the row waits for it.
  // False: not asked. Its names count only where the resolver has none,
  // NetBIOS first; its services and NetBIOS roles tell the device's kind.
  std::function<bool(uint32_t ip, probe::PeerNameQuerier::Done done)> peerNames;
  // The form in which a name is shown (punycode decoded); null: as received.
  std::function<std::string(const std::string& name)> displayName;
  // The kernel's neighbour table, read when the prober sees no ARP itself: an
  // entry a reply confirmed during this scan makes a silent target present.
  // Null: presence comes only from echo answers and the prober's sightings.
  std::function<probe::NeighbourRead()> neighbours;
};

class ScanRun {
 public:
  // Throws ScanError when the run's own descriptors cannot be made.
  ScanRun(ScanRequest request, ScanFetchers fetchers);
  // Cancels and waits for the sweep; lookups still inside the resolver finish
  // on their own without holding anybody up.
  ~ScanRun();
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;

  // Throws ScanError when the sweep's thread cannot be started.
  void Start();
  void Cancel();

  // Readable whenever TakeReady() may have something new.
  int ReadyFd() const;
  // The targets' records that are ready next in target order (possibly none);
  // the result store gives them their row numbers. Throws ScanError once a
  // local failure has ended the run.
  std::vector<ResultRecord> TakeReady();
  // Blocks until TakeReady() would give something, the run failed or is done.
  void WaitReady() const;
  // Every outcome has been taken.
  bool Done() const;
  // Once Done(): by target, every MAC that ARP replies showed during the run,
  // with its maker. A record is handed out once its own lookups end, which
  // for an answering host can be before a second device's reply (or the
  // helper's ARP request itself) came.
  std::vector<std::vector<SeenMac>> Sightings() const;
  int AddressCount() const;

  struct State;  // shared with the lookup threads

 private:
  std::shared_ptr<State> state_;
  std::thread sweeper_;
};

}  // namespace zarvent::scan
