/*
 * Turns the machine's interface table into a list of networks and sends one magic packet to each.
 * WakeOnLocalNetworks reads the table, WakeNetworksFor chooses the networks or throws, and
 * SendWakeOn sends over a single UDP socket. Bad input and setup failures throw before the first
 * send; after that a failed send is noted in its network's entry. Addresses stay in host byte
 * order until they go into the socket structures.
 */
#include "LocalNetworkWake.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <variant>

#include "OwnedFd.h"

namespace zarvent::wake {

namespace {

int IndexOf(const std::string& device, const probe::InterfaceTable& interfaces) {
  for (const probe::InterfaceLink& link : interfaces.links)
    if (link.device == device) return link.index;
  // No real interface has index 0; in IP_PKTINFO it names no interface.
  return 0;
}

// Adds the network of ours to where it goes or to the refused.
void Sort(const probe::InterfaceAddress& ours, const probe::InterfaceTable& interfaces,
          LocalBroadcasts& out) {
  const auto broadcast = DirectedBroadcast(ours.address, ours.prefixLength);
  if (const auto* refusal = std::get_if<BroadcastRefusal>(&broadcast)) {
    // Refusals are not merged: two addresses in one refused network make two entries.
    out.refused.push_back(
        {NetworkText(ours.address, ours.prefixLength), ShownDevice(ours.device), *refusal});
    return;
  }
  const std::uint32_t to = std::get<std::uint32_t>(broadcast);
  // A second address in a network already there: one packet is enough.
  for (const WakeNetwork& known : out.networks)
    if (known.device == ours.device && known.broadcast == to) return;
  out.networks.push_back(
      {ours.device, IndexOf(ours.device, interfaces), ours.address, ours.prefixLength, to});
}

}  // namespace

LocalBroadcasts BroadcastsOf(const probe::InterfaceTable& interfaces) {
  LocalBroadcasts out;
  for (const probe::InterfaceAddress& ours : interfaces.addresses)
    if (ours.up && !ours.loopback) Sort(ours, interfaces, out);
  return out;
}

bool IsInterfaceName(std::string_view name) {
  // IFNAMSIZ counts the terminating null, so 15 bytes is the longest name.
  if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return c > 0x20 && c < 0x7F && c != '/' && c != ':'; });
}

std::vector<WakeNetwork> WakeNetworksFor(const std::optional<std::string>& device,
                                         const probe::InterfaceTable& interfaces) {
  using Kind = WakeError::Kind;
  if (!device) {
    LocalBroadcasts all = BroadcastsOf(interfaces);
    // Refusals are reported only when no network is left; one usable network is enough to go on
    // without them.
    if (all.networks.empty())
      throw WakeError::OnInterface(Kind::NoLocalNetwork, {}, std::move(all.refused));
    // A member is not moved implicitly on return; without std::move the vector would be copied.
    return std::move(all.networks);
  }
  // The error leaves out the name that failed the check; the throws below repeat one that passed
  // it.
  if (!IsInterfaceName(*device)) throw WakeError::OnInterface(Kind::BadInterface, {});
  // A link of that name, or an address on a device of that name (a table
  // read without the link's entry).
  bool known = false, up = false, loopback = false;
  // A link's own flags win over those of its addresses. Without a link, the first address on the
  // device decides.
  for (const probe::InterfaceLink& link : interfaces.links)
    if (link.device == *device) known = true, up = link.up, loopback = link.loopback;
  for (const probe::InterfaceAddress& ours : interfaces.addresses)
    if (!known && ours.device == *device) known = true, up = ours.up, loopback = ours.loopback;
  if (!known) throw WakeError::OnInterface(Kind::NoInterface, *device);
  if (!up) throw WakeError::OnInterface(Kind::InterfaceDown, *device);
  if (loopback) throw WakeError::OnInterface(Kind::LoopbackInterface, *device);
  LocalBroadcasts on;
  // Sort runs here without a test of each address's flags, since the device's state was settled
  // above.
  for (const probe::InterfaceAddress& ours : interfaces.addresses)
    if (ours.device == *device) Sort(ours, interfaces, on);
  if (on.networks.empty())
    throw WakeError::OnInterface(Kind::NoLocalNetwork, *device, std::move(on.refused));
  return std::move(on.networks);
}

std::vector<WakeSent> SendWakeOn(const probe::MacAddress& mac,
                                 const std::vector<WakeNetwork>& networks) {
  if (!probe::IsHostMac(mac)) throw WakeError(WakeError::Kind::BadMac, {});
  probe::OwnedFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) throw WakeError(WakeError::Kind::SendFailed, {}, errno);
  const int on = 1;
  // Without SO_BROADCAST the kernel refuses a send to a broadcast address.
  if (setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    throw WakeError(WakeError::Kind::SendFailed, {}, errno);
  // Not const, because iov_base is a pointer to non-const data.
  auto packet = MagicPacket(mac);
  std::vector<WakeSent> sent;
  for (const WakeNetwork& network : networks) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kWakePort);
    to.sin_addr.s_addr = htonl(network.broadcast);
    iovec data{packet.data(), packet.size()};
    // Out of the network's own interface, from our address there: two
    // interfaces on networks with one broadcast each get theirs, and no
    // route decides otherwise. IP_PKTINFO needs no privilege.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    // Must be set before CMSG_FIRSTHDR, which returns null when the length cannot hold a header.
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = network.interfaceIndex;
    // On a send this field is the source address, despite its name.
    info.ipi_spec_dst.s_addr = htonl(network.address);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    const ssize_t n = sendmsg(socket.fd(), &message, MSG_NOSIGNAL);
    // errno is read before push_back can change it. A short send sets no errno, so it is recorded
    // as EMSGSIZE.
    const int error = n == static_cast<ssize_t>(packet.size()) ? 0 : (n < 0 ? errno : EMSGSIZE);
    sent.push_back({network, error});
  }
  return sent;
}

std::vector<WakeSent> WakeOnLocalNetworks(const probe::MacAddress& mac,
                                          const std::optional<std::string>& device) {
  // Checked here as well as in SendWakeOn, so a bad MAC is reported ahead of any table or
  // interface error.
  if (!probe::IsHostMac(mac)) throw WakeError(WakeError::Kind::BadMac, {});
  auto table = probe::ReadInterfaceTable();
  if (auto* error = std::get_if<probe::SystemError>(&table))
    throw WakeError(WakeError::Kind::SendFailed, {}, error->err);
  return SendWakeOn(mac, WakeNetworksFor(device, std::get<probe::InterfaceTable>(table)));
}

}  // namespace zarvent::wake
