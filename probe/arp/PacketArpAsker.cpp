#include "PacketArpAsker.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <system_error>
#include <thread>

#include "InterfaceTable.h"
#include "RouteDump.h"

namespace zarvent::probe {

std::variant<std::unique_ptr<PacketArpAsker>, SystemError> PacketArpAsker::Open() {
  std::vector<OwnedFd> sockets;
  for (int i = 0; i < kArpLinks; ++i) {
    // Bound to no protocol yet, it receives nothing until a sweep binds it.
    OwnedFd fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
      if (sockets.empty()) return LastSystemError("ARP packet socket");
      break;
    }
    // Root may go past the system's limit on the queue, now while it still
    // holds its capabilities (ArpSweeper's queue).
    int buf = 1 << 20;
    setsockopt(fd.fd(), SOL_SOCKET, SO_RCVBUFFORCE, &buf, sizeof buf);
    sockets.push_back(std::move(fd));
  }
  return std::make_unique<PacketArpAsker>(std::move(sockets));
}

void CloseAtOnce(std::vector<OwnedFd> sockets) {
  std::vector<std::thread> closers;
  for (std::size_t i = 1; i < sockets.size(); ++i) {
    try {
      closers.emplace_back([fd = std::move(sockets[i])]() mutable { fd.reset(); });
    } catch (const std::system_error&) {
      break;  // no thread: the rest close one after another below
    }
  }
  sockets.clear();
  for (std::thread& closer : closers) closer.join();
}

PacketArpAsker::~PacketArpAsker() { CloseAtOnce(std::move(sockets_)); }

std::variant<std::vector<OnLinkGroup>, SystemError> OnLinkTargets(
    std::span<const uint32_t> targets) {
  auto interfaces = ReadInterfaceTable();
  if (auto* failure = std::get_if<SystemError>(&interfaces)) return *failure;
  const InterfaceTable& table = std::get<InterfaceTable>(interfaces);
  auto routes = DumpRouteTable([&](int index) -> std::string {
    for (const auto& link : table.links)
      if (link.index == index) return link.device;
    return "";
  });
  if (auto* failure = std::get_if<SystemError>(&routes)) return *failure;
  std::vector<uint32_t> hostOrder(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) hostOrder[i] = ntohl(targets[i]);
  return GroupOnLinkTargets(hostOrder, std::get<std::vector<Route>>(routes), table);
}

std::optional<SystemError> PacketArpAsker::Ask(std::span<const uint32_t> targets,
                                               const ArpSweepSettings& settings, const PlanFn& plan,
                                               const SightingFn& seen, const SilentFn& silent,
                                               const StopSignal* stop) {
  auto found = OnLinkTargets(targets);
  if (auto* failure = std::get_if<SystemError>(&found)) return *failure;
  std::vector<OnLinkGroup> links = std::move(std::get<std::vector<OnLinkGroup>>(found));
  if (links.size() > sockets_.size()) links.resize(sockets_.size());
  std::vector<std::vector<uint32_t>> linkTargets;
  std::vector<bool> asked(targets.size(), false);
  for (const OnLinkGroup& link : links) {
    linkTargets.emplace_back();
    for (std::size_t target : link.targets) {
      linkTargets.back().push_back(targets[target]);
      asked[target] = true;
    }
  }
  plan(asked);
  // One sweep per link, at once, all on one pace: the rate bounds what
  // leaves the machine, however many links the targets lie on. A link whose sweep
  // fails (it went down) gives no sightings; the other links' still count.
  SharedRequestPace pace(ArpRequestRate(settings));
  std::vector<std::optional<SystemError>> failures(links.size());
  std::vector<std::thread> sweeps;
  for (std::size_t i = 0; i < links.size(); ++i) {
    sweeps.emplace_back([&, i] {
      const std::vector<std::size_t>& indices = links[i].targets;
      failures[i] = ArpSweeper(sockets_[i].fd(), budget_, &pace)
                        .Sweep(
                            links[i].endpoint, linkTargets[i], links[i].senders, settings,
                            [&](const ArpAnswer& answer) {
                              seen(ArpSighting{indices[answer.target], answer.mac});
                            },
                            stop, nullptr, [&](std::size_t target) { silent(indices[target]); });
    });
  }
  for (std::thread& sweep : sweeps) sweep.join();
  for (auto& failure : failures)
    if (failure) return failure;
  return std::nullopt;
}

}  // namespace zarvent::probe
