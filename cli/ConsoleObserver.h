#pragma once
// Progress of a scan on a terminal: addresses done of all and hosts answering
// so far, on one line of stderr, and nothing when stderr is no terminal.
#include <cstdio>

#include "ScanSession.h"

namespace zarvent::cli {

class ConsoleObserver : public scan::ScanObserver {
 public:
  ConsoleObserver(std::FILE* progress, bool showProgress)
      : progress_(progress), showProgress_(showProgress) {}
  void ScanStarted(int addressCount) override;
  void AddressScanned(const scan::ResultStore& store, const scan::ResultRecord& record) override;
  void ScanFinished(const scan::ResultStore& store) override;

 private:
  std::FILE* progress_;
  bool showProgress_;
  int total_ = 0;
};

}  // namespace zarvent::cli
