#pragma once
// Prints a scan for a terminal: a progress bar on stderr when stderr is a
// terminal, the result rows and count texts on stdout at the end.
#include <cstdio>

#include "ScanSession.h"

namespace zarvent::cli {

class ConsoleObserver : public scan::ScanObserver {
 public:
  ConsoleObserver(std::FILE* out, std::FILE* progress, bool showProgress)
      : out_(out), progress_(progress), showProgress_(showProgress) {}
  void ScanStarted(int addressCount) override;
  void AddressScanned(const scan::ResultStore& store, const scan::ResultRecord& record) override;
  void ScanFinished(const scan::ResultStore& store) override;

 private:
  std::FILE* out_;
  std::FILE* progress_;
  bool showProgress_;
  int total_ = 0;
};

}  // namespace zarvent::cli
