// Stands in for zarvent-icmp-helper in the client's tests. It is started
// through a symbolic link whose name says how to misbehave, since the client
// passes nothing but the descriptor number.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "FakeIcmpHelper.h"
#include "IcmpHelperProtocol.h"

extern char** environ;

namespace {

using namespace zarvent::helper;
using zarvent::fakes::kFakeStartReportBase;

// Never with a descriptor: that the client installs none sent to it is
// tested within one process (ControlFreeReceiveTest).
void Send(const void* data, std::size_t size) {
  send(kIcmpHelperChannelFd, data, size, MSG_NOSIGNAL);
}

HelperReply Reply(std::uint32_t type, std::int32_t error = 0, std::uint32_t index = 0) {
  HelperReply reply{};
  reply.magic = kIcmpHelperMagic;
  reply.type = type;
  reply.error = error;
  reply.index = index;
  reply.status = static_cast<std::int32_t>(index);
  reply.rttUs = 1000 * static_cast<std::int64_t>(index);
  reply.ttl = 64;
  reply.dataSize = 56;
  return reply;
}

void Ready(std::int32_t error = 0) {
  HelperReply reply = Reply(kReplyReady, error);
  Send(&reply, sizeof reply);
}

// A pipe's end to send along: no socket, so nothing opened with a privilege ever travels.
[[noreturn]] void Stay() {
  for (;;) pause();
}

bool askedArp = false;
bool askedArpOnly = false;

// The number of addresses asked for; exits when the client leaves instead.
std::uint32_t ReadRequest() {
  SweepRequestHeader header{};
  if (recv(kIcmpHelperChannelFd, &header, sizeof header, 0) != sizeof header) _exit(0);
  askedArp = header.arp != 0;
  askedArpOnly = header.arp == static_cast<std::int32_t>(ArpMode::kArpOnly);
  std::vector<std::uint8_t> chunk(kAddressesPerChunk * 4);
  for (std::uint32_t got = 0; got < header.count;) {
    ssize_t size = recv(kIcmpHelperChannelFd, chunk.data(), chunk.size(), 0);
    if (size <= 0) _exit(0);
    got += static_cast<std::uint32_t>(size) / 4;
  }
  return header.count;
}

// 0 when started as the client promises: argv {path, "3"}, no environment,
// the channel on descriptor 3 without close-on-exec, no blocked signal.
int StartProblems(int argc, char** argv) {
  int problems = 0;
  if (argc != 2 || std::strcmp(argv[1], "3") != 0) problems |= 1;
  if (environ && environ[0]) problems |= 2;
  int type = -1;
  socklen_t size = sizeof type;
  if (getsockopt(kIcmpHelperChannelFd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
      type != SOCK_SEQPACKET)
    problems |= 4;
  int flags = fcntl(kIcmpHelperChannelFd, F_GETFD);
  if (flags < 0 || (flags & FD_CLOEXEC)) problems |= 8;
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  if (!sigisemptyset(&blocked)) problems |= 16;
  return problems;
}

void Result(std::uint32_t index) {
  HelperReply reply = Reply(kReplyResult, 0, index);
  Send(&reply, sizeof reply);
}

// A sighting of index by MAC 02:00:00:00:HI:LO, HI:LO = which.
void Sighting(std::uint32_t index, unsigned which, std::uint8_t first = 0x02) {
  HelperReply reply = Reply(kReplyArp, 0, index);
  const std::uint8_t mac[6] = {
      first, 0, 0, 0, static_cast<std::uint8_t>(which >> 8), static_cast<std::uint8_t>(which)};
  std::memcpy(reply.mac, mac, sizeof mac);
  Send(&reply, sizeof reply);
}

void End(std::int32_t error = 0) {
  HelperReply reply = Reply(kReplyEnd, error);
  Send(&reply, sizeof reply);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 0 ? argv[0] : "";
  mode = mode.substr(mode.rfind('/') + 1);
  if (mode == "exits-at-once") return 0;
  if (mode == "silent") Stay();
  if (mode == "closes-and-stays") {
    close(kIcmpHelperChannelFd);
    Stay();
  }
  if (mode == "bad-magic") {
    HelperReply reply = Reply(kReplyReady);
    reply.magic = 0x12345678;
    Send(&reply, sizeof reply);
  }
  if (mode == "short-reply") Send("ZIH2", 4);
  if (mode == "long-reply") {
    char bytes[sizeof(HelperReply) + 4] = {};
    HelperReply reply = Reply(kReplyReady);
    std::memcpy(bytes, &reply, sizeof reply);
    Send(bytes, sizeof bytes);
  }
  if (mode == "reports-eacces") Ready(EACCES);
  if (mode == "no-arp-but-sights" || mode == "no-arp") {
    HelperReply reply = Reply(kReplyReady);
    reply.arpError = EAFNOSUPPORT;
    Send(&reply, sizeof reply);
    const std::uint32_t count = ReadRequest();
    for (std::uint32_t i = 0; i < count; ++i) {
      if (mode == "no-arp-but-sights") Sighting(i, 1);
      Result(i);
    }
    End();
    return 0;
  }
  if (mode == "reports-start") Ready(kFakeStartReportBase + StartProblems(argc, argv));
  if (mode.rfind("reports-", 0) == 0 || mode == "bad-magic" ||
      mode.find("-reply") != std::string::npos)
    return 0;

  // The sweep modes: ready, then the request.
  Ready();
  const std::uint32_t count = ReadRequest();
  if (mode == "exits-mid-sweep") {
    if (askedArpOnly)
      Sighting(0, 1);
    else
      Result(0);
    return 0;
  }
  // Told to wait for the user's earlier sweep, once (or, wrongly, twice).
  auto waiting = [] {
    HelperReply reply = Reply(kReplyWaiting);
    Send(&reply, sizeof reply);
  };
  const bool waits = mode == "waits-first" || mode == "waits-twice" || mode == "stalls";
  if (waits) waiting();
  if (mode == "waits-twice") waiting();
  if (mode == "stalls") Stay();
  // The helper's end of a wait that ran out; without the wait before it, a
  // sweep that failed so.
  if (mode == "waits-too-long") waiting();
  if (mode == "waits-too-long" || mode == "ends-timed-out") {
    End(ETIMEDOUT);
    return 0;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (mode == "ends-early" && i == count - 1) break;
    // Sightings before the result, as a host that answers ARP only; asked
    // for ARP only, the odd addresses stay silent.
    if ((mode == "arp-answers" || mode == "waits-first" || mode == "waits-late") && askedArp &&
        (!askedArpOnly || i % 2 == 0)) {
      Sighting(i, i);
      if (i == 0) Sighting(i, 0x100);
    }
    if (mode == "arp-mac-twice" && i == 0) Sighting(i, 1), Sighting(i, 1);
    if (mode == "arp-nine-macs" && i == 0)
      for (unsigned m = 0; m < 9; ++m) Sighting(i, m);
    if (mode == "arp-group-mac" && i == 0) Sighting(i, 1, 0x01);
    if (mode == "arp-zero-mac" && i == 0) Sighting(i, 0, 0x00);
    if (mode == "arp-index-out-of-range" && i == 0) Sighting(count, 1);
    if (!askedArpOnly) Result(i);
    if (mode == "waits-late" && i == 0) waiting();
  }
  if (mode == "index-out-of-range") Result(count);
  if (mode == "index-twice") Result(0);
  End();
  if (mode == "stays-after-end") Stay();
  return 0;
}
