#pragma once
// Core: a local failure that ended a scan (a thread, a descriptor, memory, a
// kernel table), as facts: where in the scan it came and the system error;
// for a host's lookup, which fact of which address. The texts library words
// it for the window and the command line alike.
#include <stdexcept>
#include <string>

#include "SystemError.h"

namespace zarvent::scan {

// Where in a scan a local failure came.
enum class ScanStage {
  Start,           // the run's own descriptors, threads or name querier
  Echo,            // the echo sweep
  NeighbourTable,  // reading the kernel's neighbour table for a silent address
  LookupThread,    // a thread for a host's lookups
  Lookup,          // a host's lookup of one fact
};

// The fact a host's lookup was for.
enum class ScanFact { None, ComputerName, MacAddress };

struct ScanFailure {
  ScanStage stage = ScanStage::Start;
  probe::SystemError error;
  ScanFact fact = ScanFact::None;  // for ScanStage::Lookup
  std::string address;             // the host's address as typed, for ScanStage::Lookup
};

// For developers' logs and test reports: the stage, the fact and address,
// and the error's Message(). Never shown to the user.
std::string DeveloperText(const ScanFailure& failure);

// A local failure ended the scan; what() is DeveloperText, the edges word
// failure() instead.
class ScanError : public std::runtime_error {
 public:
  explicit ScanError(ScanFailure failure)
      : std::runtime_error(DeveloperText(failure)), failure_(std::move(failure)) {}
  const ScanFailure& failure() const { return failure_; }

 private:
  ScanFailure failure_;
};

}  // namespace zarvent::scan
