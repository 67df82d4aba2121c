#include "SystemFetchers.h"

#include <mutex>
#include <stdexcept>

#include "HostLookup.h"
#include "IdnName.h"
#include "MacVendors.h"
#include "NeighbourTable.h"

namespace zarvent::scan {

namespace {

// Made on first use, unless one was given.
class PeerNameQuerierHolder {
 public:
  explicit PeerNameQuerierHolder(std::shared_ptr<probe::PeerNameQuerier> querier)
      : querier_(std::move(querier)) {}

  probe::PeerNameQuerier& Get() {
    std::lock_guard lock(mutex_);
    if (!querier_) {
      auto created = probe::PeerNameQuerier::Create();
      if (!created.querier) throw std::runtime_error("无法查询计算机名称: " + created.error);
      querier_ = std::move(created.querier);
    }
    return *querier_;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<probe::PeerNameQuerier> querier_;
};

}  // namespace

ScanFetchers SystemFetchers(std::shared_ptr<probe::PeerNameQuerier> peers) {
  ScanFetchers f;
  f.hostName = probe::LookupHostName;
  f.macAddress = probe::GetMacAddress;
  auto vendors = std::make_shared<probe::MacVendors>();
  f.vendorOf = [vendors](const probe::MacBytes& mac) { return vendors->VendorOf(mac); };
  // The querier lives as long as any scan that asks it.
  auto querier = std::make_shared<PeerNameQuerierHolder>(std::move(peers));
  f.peerNames = [querier](uint32_t ip, probe::PeerNameQuerier::Done done) {
    return querier->Get().Ask(ip, std::move(done));
  };
  f.withdrawPeerNames = [querier](uint32_t ip) { querier->Get().Withdraw(ip); };
  f.displayName = [](const std::string& name) { return probe::DecodeIdnName(name); };
  f.neighbours = probe::ReadNeighbourTable;
  return f;
}

}  // namespace zarvent::scan
