#include "ConsoleObserver.h"

#include <string>

#include "ScanTexts.h"

namespace zarvent::cli {

void ConsoleObserver::ScanStarted(int addressCount) { total_ = addressCount; }

void ConsoleObserver::AddressScanned(const scan::ResultStore& store,
                                     const scan::ResultRecord& record) {
  if (!showProgress_ || total_ <= 0) return;
  constexpr int kWidth = 30;
  int done = store.ScannedCount();
  int filled = done * kWidth / total_;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, ' ');
  std::fprintf(progress_, "\r[%s] %3d%%  %s\033[K", bar.c_str(), done * 100 / total_,
               record.address.c_str());
  std::fflush(progress_);
}

void ConsoleObserver::ScanFinished(const scan::ResultStore& store) {
  if (showProgress_) {
    std::fprintf(progress_, "\r\033[K");
    std::fflush(progress_);
  }
  if (store.Records())
    for (const scan::ResultRecord& r : *store.Records())
      std::fprintf(out_, "%s\t%s\t%s\t%s\t%s\n", r.index.c_str(), r.address.c_str(),
                   r.state.c_str(), r.name.c_str(), r.mac.c_str());
  std::fprintf(out_, "%s\n%s\n", scan::FailCountText(store.FailCount()).c_str(),
               scan::ScannedCountText(store.ScannedCount(), store.SuccessCount()).c_str());
  std::fflush(out_);
}

}  // namespace zarvent::cli
