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
inline constexpr char kNoneText[] = "无";

// Which picture a row shows: the image index of the window's image list.
enum class HostIcon { Answered = 0, Unreachable = 1 };

struct Tlistdata {
  std::string Index;
  std::string IP;
  std::string State;
  std::string HostName;
  std::string Mac;
  HostIcon Icon = HostIcon::Unreachable;
};

using GridRow = std::array<std::string, 5>;
const GridRow& GridHeader();

class ResultStore {
 public:
  ResultStore() { Button4Click(); }

  // The results reset: grid back to its header row, entry texts empty,
  // ScannedCount 0. Records and the success/fail counts stay.
  void Button4Click();

  // A new scan: counters to 0 and a new, empty record list.
  void BeginScan();

  // Counts one probe outcome; true when the address answered.
  bool CountProbe(int probeError);

  // Records one scanned address (name and mac are ignored for one that did
  // not answer) and returns its record.
  const Tlistdata& AddAddress(const std::string& address, bool answered, const std::string& name,
                              const std::string& mac);

  std::optional<std::vector<Tlistdata>> ResultList;  // none before the first scan
  std::string ConnectedEntries;
  std::string DisconnectedEntries;
  int32_t SuccessCount = 0;
  int32_t FailCount = 0;
  int32_t ScannedCount = 0;
  std::vector<GridRow> StringGrid1;  // row 0 is the header

 private:
  int32_t row_ = 0;
};

}  // namespace zarvent::scan
