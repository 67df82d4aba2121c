#include "ResultStore.h"

namespace zarvent::scan {

const GridRow& GridHeader() {
  static const GridRow header{"序号", "IP地址", "状态", "计算机名称", "Mac地址"};
  return header;
}

void ResultStore::Button4Click() {
  StringGrid1.assign(1, GridHeader());
  ConnectedEntries.clear();
  DisconnectedEntries.clear();
  ScannedCount = 0;
}

void ResultStore::BeginScan() {
  row_ = 0;
  FailCount = 0;
  SuccessCount = 0;
  ScannedCount = 0;
  ResultList.emplace();
}

bool ResultStore::CountProbe(int probeError) {
  if (probeError == 0) {
    ++SuccessCount;
    return true;
  }
  ++FailCount;
  return false;
}

const Tlistdata& ResultStore::AddAddress(const std::string& address, bool answered,
                                         const std::string& name, const std::string& mac) {
  Tlistdata rec;
  if (answered) {
    rec.State = kStateConnected;
    rec.HostName = name;
    rec.Mac = mac;
    rec.Icon = HostIcon::Answered;
    ConnectedEntries += "," + address + "|" + name + "|" + mac;
  } else {
    rec.State = kStateDisconnected;
    rec.HostName = kNoneText;
    rec.Mac = kNoneText;
    rec.Icon = HostIcon::Unreachable;
    DisconnectedEntries += "," + address + "|" + kNoneText + "|" + kNoneText;
  }
  ++row_;
  rec.Index = std::to_string(row_);
  rec.IP = address;
  StringGrid1.push_back({rec.Index, rec.IP, rec.State, rec.HostName, rec.Mac});
  if (!ResultList) ResultList.emplace();
  ResultList->push_back(std::move(rec));
  ScannedCount = row_;
  return ResultList->back();
}

}  // namespace zarvent::scan
