/*
 * Builds the Chinese messages for inventory errors and wake errors. Helpers in the unnamed
 * namespace word an error's kind and a network's refusal, and the public functions join these with
 * the path, address, device or count they are given. RefusalText gives only the end of a sentence,
 * so both of its callers write the network and its device first. A nonzero errno is worded last,
 * by ErrnoText.
 */
#include "InventoryFailureTexts.h"

#include "SystemErrorTexts.h"

namespace zarvent::texts {
namespace {

// There is no default label, so a compiler can warn about a Kind left out of the switch; Other
// shares the general sentence after it.
std::string KindText(inventory::InventoryError::Kind kind) {
  using Kind = inventory::InventoryError::Kind;
  switch (kind) {
    case Kind::Unreadable:
      return "设备记录文件无法读取";
    case Kind::Unwritable:
      return "设备记录文件或其文件夹不可写（只读或没有权限）";
    case Kind::Full:
      return "磁盘已满，设备记录无法写入";
    case Kind::Corrupt:
      return "设备记录文件已损坏，且无法移到一旁";
    case Kind::Locked:
      return "设备记录文件被另一个程序长时间占用";
    case Kind::TooNew:
      return "设备记录文件由更新版本的程序创建";
    case Kind::Link:
      return "设备记录文件或其所在的文件夹是符号链接，不会经由它读写";
    case Kind::Other:
      break;
  }
  return "设备记录无法使用";
}

std::string RefusalText(wake::BroadcastRefusal refusal) {
  using Refusal = wake::BroadcastRefusal;
  switch (refusal) {
    case Refusal::PointToPoint:
      return "是点对点链路（前缀 /30 或更长），没有可用的广播地址";
    // Starts with "的" because it attaches directly to the network named before it, so a caller
    // must put no other words in between.
    case Refusal::TooWide:
      return "的前缀短于 /8，范围太大，不是一个局域网";
    case Refusal::ThisNetwork:
      return "在 0.0.0.0/8 中，不能向它发送";
    case Refusal::Loopback:
      return "是环回网段，唤醒包不会离开本机";
    case Refusal::Multicast:
      return "是组播地址段，没有广播地址";
    case Refusal::Reserved:
      return "是保留地址段（E类或受限广播），不能向它广播";
  }
  return "没有可用的广播地址";
}

// "：网络 10.9.9.0/30（ptp0）是点对点链路…" for each network refused.
std::string RefusedNetworksText(const std::vector<wake::RefusedNetwork>& refused) {
  // Each entry brings its own leading "；", so the caller can append the result to a finished
  // clause, and an empty list adds nothing.
  std::string text;
  for (const wake::RefusedNetwork& network : refused)
    text += "；网络 " + network.network +
            (network.device.empty() ? " " : "（" + network.device + "）") +
            RefusalText(network.refusal);
  return text;
}

}  // namespace

std::string InventoryErrorText(const inventory::InventoryError& error) {
  std::string text = KindText(error.GetKind()) + "：\n" + error.Path();
  // The errno wins over the SQLite code when both are set; with neither, the message ends at the
  // path.
  if (error.SystemErrno() != 0)
    text += "\n" + ErrnoText(error.SystemErrno());
  else if (error.SqliteCode() != 0)
    text += "\n数据库错误（SQLite 代码 " + std::to_string(error.SqliteCode()) + "）";
  return text;
}

std::string ResultsNotRecordedText() { return "本次检测结果照常显示，但没有记入设备清单。"; }

std::string InventoryMovedAsideText(const std::string& movedTo) {
  return "设备记录文件已损坏，已移到：\n" + movedTo + "\n并新建了设备清单；旧文件没有删除。";
}

std::string InventoryDamagedText(const std::string& movedTo, std::size_t carried) {
  return "设备记录文件已损坏，已移到：\n" + movedTo + "\n能读出的 " + std::to_string(carried) +
         " 台设备已记入新建的设备清单，读不出的设备再次出现时算作新设备；旧文件没有删除。";
}

std::string WakeErrorText(const wake::WakeError& error) {
  using Kind = wake::WakeError::Kind;
  std::string text;
  // The cases set text and break rather than return, so that the errno's reason below can follow
  // any of them.
  switch (error.GetKind()) {
    case Kind::BadMac:
      text = "无法唤醒：MAC地址不是一台主机的地址";
      break;
    case Kind::BadAddress:
      text = "无法唤醒：不是有效的IPv4主机地址：" + error.Address();
      break;
    case Kind::NoNetwork:
      text = "无法唤醒：本机没有包含 " + error.Address() + " 的局域网，唤醒包只能在同一网段内广播";
      break;
    case Kind::SendFailed:
      // No address: a wake on every network of ours, which failed before any.
      text = error.Address().empty() ? std::string("无法发送唤醒包")
                                     : "无法发送唤醒包到 " + error.Address() + " 所在的网段";
      break;
    case Kind::NoBroadcast:
      text = "无法唤醒：" + error.Address() + " 所在的网络 " + error.Network() +
             (error.Device().empty() ? " " : "（" + error.Device() + "）") +
             RefusalText(error.Refusal()) + "；未发送唤醒包";
      break;
    case Kind::BadInterface:
      text = "无法唤醒：不是有效的网络接口名称；未发送唤醒包";
      break;
    case Kind::NoInterface:
      text = "无法唤醒：本机没有名为 " + error.Device() + " 的网络接口；未发送唤醒包";
      break;
    case Kind::InterfaceDown:
      text = "无法唤醒：网络接口 " + error.Device() + " 没有启用；未发送唤醒包";
      break;
    case Kind::LoopbackInterface:
      text = "无法唤醒：" + error.Device() + " 是环回接口，唤醒包不会离开本机；未发送唤醒包";
      break;
    case Kind::NoLocalNetwork:
      text =
          (error.Device().empty()
               ? std::string("无法唤醒：本机没有可以广播唤醒包的IPv4网络（已启用且不是环回的接口）")
               : "无法唤醒：网络接口 " + error.Device() + " 上没有可以广播唤醒包的IPv4网络") +
          RefusedNetworksText(error.RefusedNetworks()) + "；未发送唤醒包";
      break;
  }
  if (error.SystemErrno() != 0) text += "：" + ErrnoText(error.SystemErrno());
  return text;
}

}  // namespace zarvent::texts
