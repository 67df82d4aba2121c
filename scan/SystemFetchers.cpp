#include "SystemFetchers.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include "HostLookup.h"
#include "IdnName.h"
#include "MacVendors.h"
#include "NeighbourTable.h"

namespace zarvent::scan {

namespace {

// Made on first use.
class PeerNameQuerierHolder {
 public:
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
  std::unique_ptr<probe::PeerNameQuerier> querier_;
};

}  // namespace

ScanFetchers SystemFetchers(probe::PeerNameQuerier* peers) {
  ScanFetchers f;
  f.hostName = probe::LookupHostName;
  f.macAddress = probe::GetMacAddress;
  auto vendors = std::make_shared<probe::MacVendors>();
  f.vendorOf = [vendors](const probe::MacAddress& mac) { return vendors->VendorOf(mac); };
  if (peers) {
    f.peerNames = [peers](uint32_t ip, probe::PeerNameQuerier::Done done) {
      return peers->Ask(ip, std::move(done));
    };
  } else {
    // Lives as long as any scan that asks it.
    auto querier = std::make_shared<PeerNameQuerierHolder>();
    f.peerNames = [querier](uint32_t ip, probe::PeerNameQuerier::Done done) {
      return querier->Get().Ask(ip, std::move(done));
    };
  }
  f.displayName = [](const std::string& name) { return probe::DecodeIdnName(name); };
  f.neighbours = probe::ReadNeighbourTable;
  return f;
}

}  // namespace zarvent::scan
