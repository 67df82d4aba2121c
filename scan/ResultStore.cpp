#include "ResultStore.h"

namespace zarvent::scan {

const GridRow& GridHeader() {
  static const GridRow header{"序号", "IP地址", "状态", "计算机名称", "Mac地址"};
  return header;
}

void ResultStore::Reset() {
  grid_.assign(1, GridHeader());
  entriesFrom_ = records_ ? records_->size() : 0;
  scannedCount_ = 0;
}

void ResultStore::BeginScan() {
  failCount_ = 0;
  successCount_ = 0;
  scannedCount_ = 0;
  records_.emplace();
  entriesFrom_ = 0;
}

const ResultRecord& ResultStore::Add(const std::string& address, bool answered,
                                     const HostFacts& facts) {
  auto orNone = [](const std::string& text) { return text.empty() ? kNoneText : text; };
  ResultRecord rec;
  if (answered) {
    ++successCount_;
    rec.state = kStateConnected;
    rec.name = orNone(facts.name);
    rec.mac = orNone(facts.mac);
    rec.icon = HostIcon::Answered;
    rec.vendor = facts.vendor;
    rec.rttMs = facts.rttMs;
  } else {
    ++failCount_;
    rec.state = kStateDisconnected;
    rec.name = kNoneText;
    rec.mac = kNoneText;
    rec.icon = HostIcon::Unreachable;
  }
  if (!records_) records_.emplace();
  rec.index = std::to_string(records_->size() + 1);
  rec.address = address;
  grid_.push_back({rec.index, rec.address, rec.state, rec.name, rec.mac});
  records_->push_back(std::move(rec));
  scannedCount_ = static_cast<int>(records_->size());
  return records_->back();
}

std::vector<const ResultRecord*> ResultStore::Entries(bool answered) const {
  std::vector<const ResultRecord*> entries;
  if (!records_) return entries;
  for (std::size_t i = entriesFrom_; i < records_->size(); ++i)
    if ((*records_)[i].Answered() == answered) entries.push_back(&(*records_)[i]);
  return entries;
}

}  // namespace zarvent::scan
