#pragma once
// The texts every edge shows for a scan's records (the window's list and
// classified table, the exports, the command line's text output): the state
// words, "无" for a fact the network did not give, the MAC's dashes, and the
// count texts.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ResultRecord.h"

namespace zarvent::scan {

inline constexpr char kStateConnected[] = "连接成功";
inline constexpr char kStateDisconnected[] = "网络断开";
// Shown for a name or MAC address that the network did not give.
inline constexpr char kNoneText[] = "无";
inline constexpr char kArpOnlyText[] = "未响应Ping，但有ARP应答：该地址已被设备使用";
inline constexpr char kConflictText[] = "IP地址冲突";
// Heads the MACs of an address that one multi-homed device answers for.
inline constexpr char kMultiHomedText[] = "该地址由同一设备的多个网卡应答：";
inline constexpr char kLocalMacText[] = "本地管理地址（随机或私有MAC）";
// The scan's sweep waits for another scan of the same user to end first.
inline constexpr char kWaitingForOtherScanText[] = "另一次检测正在进行，正在等待…";

// The five cells of a result row: row number, address, state, name, MAC.
using RecordCells = std::array<std::string, 5>;
inline constexpr int kNameCell = 3;
inline constexpr int kMacCell = 4;
const RecordCells& RecordCellsHeader();
// rowNumber: the record's own index in the main list; classified lists
// number within their class.
RecordCells CellsOf(const ResultRecord& record, int rowNumber);
inline RecordCells CellsOf(const ResultRecord& record) { return CellsOf(record, record.index); }

// How the rows of a list of records are numbered: by the record's index in
// its scan (the main list) or from 1 down the list (a classified list).
enum class RowNumbers { OfTheScan, DownTheList };
// The header row, then one row of cells per record: what the exports write.
std::vector<std::vector<std::string>> ResultRows(const std::vector<const ResultRecord*>& records,
                                                 RowNumbers numbers);

std::string StateText(const ResultRecord& record);
// "00-1A-2B-3C-4D-5E"; empty without one.
std::string MacText(const ResultRecord& record);

// A device kind's Chinese name: "打印机", "电视/媒体", "手机/平板", "电脑",
// "服务器/存储", "网络设备", "智能家居"; empty for an unknown kind.
std::string DeviceKindText(DeviceKind kind);
// "设备类型：打印机（_ipp._tcp, _printer._tcp）": the kind and the facts that
// decided it (the services, the NetBIOS roles, the maker or the echo TTL);
// empty for an unknown kind.
std::string DeviceKindLine(const KindVerdict& verdict);

// Tooltips. The row's: why a silent address is in use, and an address
// conflict, or the interfaces of one device answering for it, with every MAC
// and its maker; then the device's kind (DeviceKindLine); empty for anything
// else.
std::string RowToolTip(const ResultRecord& record);
// The fixed key of a name's source in files and scripts' output: "resolver",
// "netbios", "mdns"; empty for none.
std::string NameSourceKey(NameSource source);
// Over the name: where it came from ("名称来源：DNS/hosts"); empty without a name.
std::string NameSourceText(NameSource source);
// Over the MAC: its maker, or that the address was set locally (its maker
// means nothing then), or the conflict or one device's MACs; empty when
// nothing is known.
std::string MacToolTip(const ResultRecord& record);
// Over one cell of a record's row (cell as in RecordCells): MacToolTip over
// the MAC, NameSourceText over the name, RowToolTip elsewhere. wholeName is
// the name when its cell cuts it short, else empty; it shows above the source.
std::string CellToolTip(const ResultRecord& record, int cell, std::string_view wholeName = {});
// What a MAC's maker is shown as: locally set addresses say so.
std::string VendorText(const MacAddress& mac, const std::string& vendor);

std::string FailCountText(int failCount);
std::string ScannedCountText(int rows, int successCount);

}  // namespace zarvent::scan
