/*
 * Words the outcome of a wake for one network; WakeSentText names the network through
 * WakeNetworkText whether or not the send worked.
 */
#include "WakeTexts.h"

#include "HostLookup.h"
#include "SystemErrorTexts.h"

namespace zarvent::texts {

std::string WakeNetworkText(const wake::WakeNetwork& network) {
  const std::string device = wake::ShownDevice(network.device);
  return "网络 " + wake::NetworkText(network.address, network.prefixLength) +
         (device.empty() ? " " : "（" + device + "）");
}

std::string WakeSentText(const wake::WakeSent& sent, const probe::MacAddress& mac) {
  // A nonzero error is an errno; the MAC appears only in the success text.
  if (sent.error != 0)
    return "无法向" + WakeNetworkText(sent.network) + "发送唤醒包：" + ErrnoText(sent.error);
  return "已向" + WakeNetworkText(sent.network) + "广播唤醒包 (" + probe::FormatMac(mac) + ")";
}

}  // namespace zarvent::texts
