#pragma once
// The results of the last scan, read by the list, the classified view and the
// exports. Filled one address at a time, in ascending host order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarvent::scan {

inline constexpr char kStateConnected[] = "连接成功";
inline constexpr char kStateDisconnected[] = "网络断开";
// Shown for a name or MAC address that the network did not give.
inline constexpr char kNoneText[] = "无";

// Which picture a row shows: the image index of the window's image list.
enum class HostIcon { Answered = 0, Unreachable = 1 };

// One scanned address as every view shows it.
struct ResultRecord {
  std::string index;    // row number from 1
  std::string address;  // as typed, for display and files only
  std::string state;
  std::string name;
  std::string mac;
  HostIcon icon = HostIcon::Unreachable;
  std::string vendor;           // of the MAC address; empty when unknown
  std::optional<double> rttMs;  // of the answer that counted

  bool Answered() const { return icon == HostIcon::Answered; }
};

// What was found about an answering address; empty texts: nothing found.
struct HostFacts {
  std::string name;
  std::string mac;
  std::string vendor;
  std::optional<double> rttMs;
};

using GridRow = std::array<std::string, 5>;
const GridRow& GridHeader();

class ResultStore {
 public:
  ResultStore() { Reset(); }

  // The results reset: grid back to its header row, no entries for the
  // classified view, scanned count 0. Records and the success/fail counts stay.
  void Reset();

  // A new scan: counters to 0 and a new, empty record list.
  void BeginScan();

  // Records one scanned address and returns its record. name and mac are
  // ignored for an address that did not answer; empty means "无".
  const ResultRecord& Add(const std::string& address, bool answered, const HostFacts& facts);
  const ResultRecord& Add(const std::string& address, bool answered, const std::string& name,
                          const std::string& mac) {
    return Add(address, answered, HostFacts{name, mac, {}, {}});
  }

  // None before the first scan.
  const std::optional<std::vector<ResultRecord>>& Records() const { return records_; }
  // The records added since the last reset that are of one class: what the
  // classified view lists.
  std::vector<const ResultRecord*> Entries(bool answered) const;
  // Row 0 is the header; one row per scanned address.
  const std::vector<GridRow>& Grid() const { return grid_; }
  int SuccessCount() const { return successCount_; }
  int FailCount() const { return failCount_; }
  int ScannedCount() const { return scannedCount_; }

 private:
  std::optional<std::vector<ResultRecord>> records_;
  std::size_t entriesFrom_ = 0;  // first record that counts as an entry
  std::vector<GridRow> grid_;
  int successCount_ = 0;
  int failCount_ = 0;
  int scannedCount_ = 0;
};

}  // namespace zarvent::scan
