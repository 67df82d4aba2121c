/*
 * Shows a scan's progress on one stream: ScanStarted keeps the total that each later line counts
 * against, and ScanFinished clears the line.
 */
#include "ConsoleObserver.h"

#include "ProgressLine.h"

namespace zarvent::cli {

void ConsoleObserver::ScanStarted(int addressCount) { total_ = addressCount; }

void ConsoleObserver::AddressScanned(const scan::ResultStore& store, const scan::ResultRecord&) {
  if (!showProgress_) return;
  std::fputs(ProgressLine(store.ScannedCount(), total_, store.SuccessCount()).c_str(), progress_);
  // Flushed at once, as a buffered stream could hold the text back.
  std::fflush(progress_);
}

void ConsoleObserver::ScanFinished(const scan::ResultStore&) {
  if (!showProgress_) return;
  std::fputs(ProgressLineClear().c_str(), progress_);
  std::fflush(progress_);
}

}  // namespace zarvent::cli
