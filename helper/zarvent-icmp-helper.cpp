// zarvent-icmp-helper: the only zarvent program that holds a capability
// (cap_net_raw, from setcap). It opens a raw ICMP socket and packet sockets
// for ARP, gives up every capability, and then runs one sweep on them for
// the program that started it: the addresses and echo settings come in over
// the Unix socket named by its one argument; one result per address goes
// back, and, when asked for, the MAC of every ARP reply to its own ARP
// requests. The sockets never leave this process, so a user who starts it
// gets echo requests, ARP requests and what answers them, never a socket to
// send or read anything else on.
//
// The ARP requests are who-has requests from our own MAC and from our
// address on the network that holds each target, only for the addresses of
// the request that the route lookup puts directly on an Ethernet link and
// that can be a host there, each address at most twice (once more only when
// silent half a second after the first), at most the request's rate a
// second over all links together, never more than kMaxArpRequestsPerSecond.
// With ARP first, an on-link address gets an echo request only once it has
// answered ARP, and its sighting goes before its echo verdict. Only a reply
// for an address asked about is reported, each MAC once and at most
// kMaxMacsPerAddress of them. The links and routes come from getifaddrs()
// and rtnetlink.
//
// When no packet socket can be opened it still runs echo sweeps, and its
// ready message says why it cannot ask by ARP.
//
// What a user can make it send is bounded: each distinct address of a
// request is swept once; everything it sends, echo and ARP requests, resends
// and fragments, goes through one budget of frames and bytes a second; and
// the helpers one user starts sweep one at a time, a later one waiting for
// the earlier (and telling its client when that takes long, and giving up
// when it takes too long); no other user's process can make it wait.
//
// It reads no environment, no locale and no file, and maps no shared library
// but the C library, so nothing a user controls runs while it holds the
// capability. It is never dumpable: the user who starts it cannot ptrace it
// or take its descriptors through /proc or pidfd_getfd.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ArpFirstSweep.h"
#include "ControlFreeReceive.h"
#include "EchoSweeper.h"
#include "IcmpChannel.h"
#include "IcmpHelperProtocol.h"
#include "OwnedFd.h"
#include "PacketArpAsker.h"
#include "SendBudget.h"
#include "StopSignal.h"
#include "UserSweepTurn.h"

namespace {

using namespace zarvent::helper;
using zarvent::probe::ArpSighting;
using zarvent::probe::EchoResult;
using zarvent::probe::EchoSweeper;
using zarvent::probe::IcmpChannel;
using zarvent::probe::OwnedFd;
using zarvent::probe::PacketArpAsker;
using zarvent::probe::SendBudget;
using zarvent::probe::StopSignal;
using zarvent::probe::SystemError;
using zarvent::probe::UserSweepTurn;

// Strict decimal: digits only, no sign, no leading zero, within the range.
int ParseChannel(const char* text) {
  if (text[0] < '1' || text[0] > '9') return -1;
  int value = 0;
  for (int i = 0; text[i] != '\0'; ++i) {
    if (i >= 4 || text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value >= kIcmpHelperFdMin && value <= kIcmpHelperFdMax ? value : -1;
}

int SocketOption(int fd, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, name, &value, &size) != 0 || size != sizeof value) return -1;
  return value;
}

bool IsSeqpacketUnixSocket(int fd) {
  return SocketOption(fd, SO_DOMAIN) == AF_UNIX && SocketOption(fd, SO_TYPE) == SOCK_SEQPACKET;
}

// Empty effective, permitted and inheritable sets (the kernel then clears the
// ambient set too), read back to be sure. 0 or the errno of what failed.
int DropEveryCapability() {
  cap_t none = cap_init();
  if (!none) return errno;
  int error = 0;
  if (cap_set_proc(none) != 0) {
    error = errno;
  } else if (cap_t now = cap_get_proc(); !now) {
    error = errno;
  } else {
    if (cap_compare(now, none) != 0) error = EPERM;
    cap_free(now);
  }
  cap_free(none);
  return error;
}

bool NonDumpable() {
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && prctl(PR_GET_DUMPABLE) == 0;
}

bool Send(int channel, const HelperReply& reply) {
  ssize_t sent;
  do {
    sent = send(channel, &reply, sizeof reply, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(sizeof reply);
}

HelperReply Reply(HelperReplyType type, int error = 0) {
  HelperReply reply{};
  reply.magic = kIcmpHelperMagic;
  reply.type = type;
  reply.error = error;
  return reply;
}

// The one way replies go during a sweep, from the echo sweep and the ARP
// sweeps alike: one at a time, in the order they come. The first failure
// raises stop and ends sending.
class ReplyStream {
 public:
  ReplyStream(int channel, StopSignal& stop) : channel_(channel), stop_(stop) {}
  void Send(const HelperReply& reply) {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    if (!::Send(channel_, reply)) {
      failed_ = true;
      errno_ = errno;
      stop_.raise();
    }
  }
  bool failed() {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  int error() {
    std::lock_guard lock(mutex_);
    return errno_;
  }

 private:
  std::mutex mutex_;
  int channel_;
  StopSignal& stop_;
  bool failed_ = false;
  int errno_ = 0;
};

// The distinct addresses of a request, in the order they first come, and
// where each stands in it: places[first[i]] up to places[first[i + 1]] for
// the i-th. Each is swept once; its answers go to each of its places.
struct DistinctAddresses {
  std::vector<std::uint32_t> addresses;
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> places;
};

DistinctAddresses Distinct(const std::vector<std::uint32_t>& request) {
  DistinctAddresses d;
  std::unordered_map<std::uint32_t, std::uint32_t> indexOf;
  std::vector<std::uint32_t> which(request.size());
  for (std::size_t i = 0; i < request.size(); ++i) {
    auto [it, added] = indexOf.emplace(request[i], static_cast<std::uint32_t>(d.addresses.size()));
    if (added) d.addresses.push_back(request[i]);
    which[i] = it->second;
  }
  d.first.assign(d.addresses.size() + 1, 0);
  for (std::uint32_t w : which) ++d.first[w + 1];
  for (std::size_t i = 1; i < d.first.size(); ++i) d.first[i] += d.first[i - 1];
  std::vector<std::uint32_t> next(d.first.begin(), d.first.end() - 1);
  d.places.resize(request.size());
  for (std::size_t i = 0; i < request.size(); ++i)
    d.places[next[which[i]]++] = static_cast<std::uint32_t>(i);
  return d;
}

// One message into buffer. Its size; 0 when the client closed; -1 when it
// was cut short or carried control data; -2 when the wait ran out. It is
// received without room for control data, so a descriptor sent along is
// never installed here: the kernel closes it and flags the message.
ssize_t ReceiveMessage(int channel, std::vector<std::uint8_t>& buffer, int waitMs) {
  pollfd wait{channel, POLLIN, 0};
  int ready;
  do {
    ready = poll(&wait, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return -2;
  if (ready < 0) return -1;
  const ReceivedMessage received = ReceiveWithoutControl(channel, buffer.data(), buffer.size());
  if (received.size < 0) return received.error == ECONNRESET ? 0 : -1;
  if (received.flags & (MSG_CTRUNC | MSG_TRUNC)) return -1;
  return received.size;
}

// Raises stop when the client hangs up or sends anything during the sweep,
// until finished is raised.
void WatchClient(int channel, StopSignal& stop, const StopSignal& finished) {
  pollfd fds[2] = {{channel, POLLIN | POLLRDHUP, 0}, {finished.fd(), POLLIN, 0}};
  for (;;) {
    int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[0].revents != 0) stop.raise();
    return;
  }
}

// The exit status once the client's socket woke the watcher: it left, or it
// sent more than its request.
int WhyClientStopped(int channel) {
  char byte;
  ssize_t size = recv(channel, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return size > 0 ? kHelperBadRequest : kHelperClientGone;
}

int Serve(int channel, IcmpChannel& icmp, std::vector<OwnedFd>& packetSockets) {
  std::vector<std::uint8_t> buffer(kAddressesPerChunk * sizeof(std::uint32_t) + 1);
  ssize_t size = ReceiveMessage(channel, buffer, kRequestWaitMs);
  if (size == 0) return kHelperClientGone;
  if (size == -2) return kHelperNoRequest;
  if (size < 0) return kHelperBadRequest;
  auto parsed = ParseSweepRequest({buffer.data(), static_cast<std::size_t>(size)});
  if (!std::holds_alternative<SweepRequest>(parsed)) return kHelperBadRequest;
  const SweepRequest request = std::get<SweepRequest>(parsed);

  std::vector<std::uint32_t> addresses;
  addresses.reserve(request.count);
  while (addresses.size() < request.count) {
    size = ReceiveMessage(channel, buffer, kRequestWaitMs);
    if (size == 0) return kHelperClientGone;
    if (size == -2) return kHelperNoRequest;
    if (size < 0 || !TakeAddressChunk({buffer.data(), static_cast<std::size_t>(size)},
                                      request.count, addresses))
      return kHelperBadRequest;
  }

  // Anything already behind the request is not a client of ours: nothing is sent.
  pollfd behind{channel, POLLIN | POLLRDHUP, 0};
  if (poll(&behind, 1, 0) != 0) return WhyClientStopped(channel);
  const DistinctAddresses distinct = Distinct(addresses);

  // One sweep at a time for the user who started it, however many helpers
  // they start; the client hears when it waits long.
  // Short of descriptors or threads before the sweep: the client hears which,
  // as it would from a sweep that failed.
  auto endShort = [channel](int error) {
    Send(channel, Reply(kReplyEnd, error));
    return kHelperSweepFailed;
  };
  UserSweepTurn turn(kIcmpHelperName, getuid());
  const auto taken = turn.Take(channel, std::chrono::milliseconds(kTurnNoticeMs),
                               std::chrono::milliseconds(kTurnWaitMs),
                               [&] { Send(channel, Reply(kReplyWaiting)); });
  if (taken == UserSweepTurn::Outcome::kTimedOut) {
    Send(channel, Reply(kReplyEnd, ETIMEDOUT));
    return kHelperTurnWaitTooLong;
  }
  if (taken == UserSweepTurn::Outcome::kFailed) return endShort(turn.error());
  if (taken != UserSweepTurn::Outcome::kHeld) return WhyClientStopped(channel);
  // Shared by the echo sweep and the ARP sweeps.
  SendBudget budget(kHelperSendLimits);
  StopSignal stop, finished;
  for (const StopSignal* signal : {&stop, &finished})
    if (signal->failure()) return endShort(signal->failure()->err ? signal->failure()->err : EIO);
  std::thread watcher;
  try {
    watcher = std::thread(WatchClient, channel, std::ref(stop), std::cref(finished));
  } catch (const std::system_error& e) {
    return endShort(e.code().value());
  }
  ReplyStream stream(channel, stop);

  // Each answer goes to every place its address holds in the request.
  auto toPlaces = [&](std::size_t target, HelperReply reply) {
    for (std::uint32_t k = distinct.first[target]; k < distinct.first[target + 1]; ++k) {
      reply.index = distinct.places[k];
      stream.Send(reply);
    }
  };
  auto result = [&](std::size_t target, const EchoResult& r) {
    HelperReply reply = Reply(kReplyResult);
    reply.status = r.status;
    reply.rttUs = r.rtt.count();
    reply.ttl = r.ttl;
    reply.dataSize = static_cast<std::uint32_t>(r.dataSize);
    toPlaces(target, reply);
  };
  auto sighting = [&](const ArpSighting& seen) {
    HelperReply reply = Reply(kReplyArp);
    std::memcpy(reply.mac, seen.mac.data(), sizeof reply.mac);
    toPlaces(seen.target, reply);
  };
  const auto arpSettings =
      zarvent::probe::ScanArpSettings(request.arpRate, request.settings.timeoutMs);
  std::optional<SystemError> failure;
  EchoSweeper sweeper(icmp, &budget);
  if (request.arp == ArpMode::kNone || packetSockets.empty()) {
    // ARP only, from a helper without packet sockets: nothing to send.
    if (request.arp != ArpMode::kArpOnly)
      failure = sweeper.Sweep(distinct.addresses, request.settings, result, &stop);
  } else {
    PacketArpAsker asker(std::move(packetSockets), &budget);
    if (request.arp == ArpMode::kArpFirst) {
      failure = zarvent::probe::ArpFirstSweep(sweeper, asker, distinct.addresses, request.settings,
                                              arpSettings, result, sighting, &stop);
    } else {
      // The sightings come from the link sweeps' threads; the stream
      // sends one at a time.
      failure = asker.Ask(
          distinct.addresses, arpSettings, [](const std::vector<bool>&) {}, sighting,
          [](std::size_t) {}, &stop);
    }
  }
  finished.raise();
  watcher.join();
  if (stream.failed())
    return stream.error() == EPIPE || stream.error() == ECONNRESET ? kHelperClientGone
                                                                   : kHelperSendFailed;
  if (stop.raised()) return WhyClientStopped(channel);
  if (!Send(channel, Reply(kReplyEnd, failure ? (failure->err ? failure->err : EIO) : 0)))
    return errno == EPIPE || errno == ECONNRESET ? kHelperClientGone : kHelperSendFailed;
  return failure ? kHelperSweepFailed : kHelperDone;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, before anything of the user's can look in: no core dump,
  // no ptrace, no /proc/PID/fd for the user who started it.
  if (!NonDumpable()) return kHelperNotProtected;
  if (argc != 2) return kHelperUsage;
  int channel = ParseChannel(argv[1]);
  if (channel < 0) return kHelperUsage;
  if (!IsSeqpacketUnixSocket(channel)) return kHelperNotUnixSocket;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return kHelperNotProtected;

  int status = kHelperDone;
  int error = 0;
  std::unique_ptr<IcmpChannel> icmp;
  std::vector<OwnedFd> packetSockets;
  int arpError = 0;
  // Bound to no protocol yet, the packet sockets receive nothing until a
  // sweep binds one to its link.
  auto opened = IcmpChannel::Open(IcmpChannel::Kind::Raw);
  if (auto* failure = std::get_if<SystemError>(&opened)) {
    error = failure->err;
    status = kHelperSocketFailed;
  } else {
    icmp = std::move(std::get<std::unique_ptr<IcmpChannel>>(opened));
    for (int i = 0; i < zarvent::probe::kArpLinks; ++i) {
      OwnedFd fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
      if (!fd.valid()) {
        if (packetSockets.empty()) arpError = errno;
        break;
      }
      packetSockets.push_back(std::move(fd));
    }
  }
  // Nothing from here on needs a capability, whatever happened above.
  if (int dropError = DropEveryCapability(); dropError != 0) {
    error = dropError;
    status = kHelperCapabilitiesKept;
    icmp.reset();
    packetSockets.clear();
  }
  // A change of credentials may reset the flag; it must hold for the whole life.
  if (!NonDumpable()) return kHelperNotProtected;
  HelperReply ready = Reply(kReplyReady, error);
  ready.arpError = status != kHelperDone ? error : arpError;
  if (!Send(channel, ready))
    return errno == EPIPE || errno == ECONNRESET ? kHelperClientGone : kHelperSendFailed;
  if (status != kHelperDone) return status;
  const int served = Serve(channel, *icmp, packetSockets);
  // Left to the exit, the sockets a sweep did not take would close one after
  // another and hold back the client that waits for this process.
  zarvent::probe::CloseAtOnce(std::move(packetSockets));
  return served;
}
