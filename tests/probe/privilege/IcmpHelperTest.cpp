// zarvent-icmp-helper itself, started by hand as any user could: whatever
// argument and whatever bytes it gets, no message from it ever carries a
// descriptor, and bad input ends it with its status and no packet sent.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FreshNetns.h"
#include "IcmpHelperProtocol.h"
#include "PrivilegeFixtures.h"

using namespace zarvent::fakes;
using namespace zarvent::helper;

namespace {

void ExpectClean(const std::optional<std::string>& report) {
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

// The helper itself, started by hand with channel (if any) as descriptor 3.
pid_t SpawnHelper(const std::vector<std::string>& args, int channel) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (channel >= 0) posix_spawn_file_actions_adddup2(&actions, channel, 3);
  std::vector<std::string> words{ZARVENT_ICMP_HELPER};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  pid_t pid;
  int spawned = posix_spawn(&pid, ZARVENT_ICMP_HELPER, &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int ExitStatus(pid_t pid) {
  int status;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Off descriptor 3, where the spawn's dup2 would leave close-on-exec set.
int AboveChannelNumber(int fd) {
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return moved;
}

// It takes exactly one strict decimal descriptor number that names an
// AF_UNIX SOCK_SEQPACKET socket, and nothing else.
TEST(IcmpHelperTest, RefusesAnythingButOneDescriptorNumberOfASeqpacketSocket) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  pipeEnds[0] = AboveChannelNumber(pipeEnds[0]);
  int udp = AboveChannelNumber(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  int streams[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, streams), 0);
  streams[1] = AboveChannelNumber(streams[1]);
  ASSERT_GE(pipeEnds[0], 0);
  ASSERT_GE(udp, 0);
  ASSERT_GE(streams[1], 0);
  struct Row {
    std::vector<std::string> args;
    int channel;
    int status;
  };
  const std::vector<Row> rows = {
      {{}, -1, kHelperUsage},
      {{"3", "3"}, -1, kHelperUsage},
      {{""}, -1, kHelperUsage},
      {{"03"}, -1, kHelperUsage},
      {{"+3"}, -1, kHelperUsage},
      {{" 3"}, -1, kHelperUsage},
      {{"3 "}, -1, kHelperUsage},
      {{"3x"}, -1, kHelperUsage},
      {{"2"}, -1, kHelperUsage},
      {{"1024"}, -1, kHelperUsage},
      {{"4294967299"}, -1, kHelperUsage},
      {{"1023"}, -1, kHelperNotUnixSocket},  // nothing open there
      {{"3"}, pipeEnds[0], kHelperNotUnixSocket},
      {{"3"}, udp, kHelperNotUnixSocket},
      {{"3"}, streams[1], kHelperNotUnixSocket},
  };
  for (const Row& row : rows) {
    std::string shown = row.args.empty() ? "(none)" : row.args[0];
    EXPECT_EQ(ExitStatus(SpawnHelper(row.args, row.channel)), row.status) << "argument " << shown;
  }
  for (int fd : {pipeEnds[0], pipeEnds[1], udp, streams[0], streams[1]}) close(fd);
}

std::vector<std::uint8_t> Bytes(const void* data, std::size_t size) {
  auto* bytes = static_cast<const std::uint8_t*>(data);
  return {bytes, bytes + size};
}

SweepRequestHeader Header(std::uint32_t count) {
  return MakeSweepRequest(count, zarvent::probe::EchoSettings{56, 300, 64, 0, 0});
}

std::vector<std::uint8_t> Addresses(std::size_t count) {
  std::vector<std::uint32_t> ips(count, inet_addr("127.0.0.1"));
  return Bytes(ips.data(), ips.size() * sizeof(std::uint32_t));
}

// What a client sends after the helper is ready: messages, never with a
// descriptor (that the helper installs none is tested within one process,
// ControlFreeReceiveTest).
struct Message {
  std::vector<std::uint8_t> bytes;
};

struct HostileRow {
  const char* name;
  std::vector<Message> messages;
  bool closeAfter;  // else stay until the helper ends
  int status;
  int results;  // results it must send before it ends
};

void SendMessage(int fd, const Message& m) {
  send(fd, m.bytes.data(), m.bytes.size(), MSG_NOSIGNAL);
}

// Every message up to the end of the stream; what came with control data is
// a failure, whatever it was.
struct Heard {
  int ready = 0, results = 0, ends = 0, other = 0, withControl = 0;
};

Heard ReceiveAll(int fd) {
  Heard heard;
  for (;;) {
    HelperReply reply{};
    iovec data{&reply, sizeof reply};
    alignas(cmsghdr) char control[CMSG_SPACE(16 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t size = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    if (size <= 0) return heard;
    if (message.msg_controllen != 0 || (message.msg_flags & MSG_CTRUNC)) ++heard.withControl;
    if (size != sizeof reply || reply.magic != kIcmpHelperMagic)
      ++heard.other;
    else if (reply.type == kReplyReady && reply.error == 0)
      ++heard.ready;
    else if (reply.type == kReplyResult)
      ++heard.results;
    else if (reply.type == kReplyEnd)
      ++heard.ends;
    else
      ++heard.other;
  }
}

std::vector<HostileRow> HostileRows() {
  auto header = [](SweepRequestHeader h) { return Message{Bytes(&h, sizeof h)}; };
  auto with = [](std::uint32_t count, auto change) {
    SweepRequestHeader h = Header(count);
    change(h);
    return Message{Bytes(&h, sizeof h)};
  };
  Message good = header(Header(2));
  std::vector<std::uint8_t> longer = good.bytes;
  longer.push_back(0);
  Message oneAddress{Addresses(1)}, twoAddresses{Addresses(2)}, threeAddresses{Addresses(3)};
  std::vector<std::uint8_t> ragged = Addresses(1);
  ragged.pop_back();
  return {
      {"leaves at once", {}, true, kHelperClientGone, 0},
      // An empty message reads as the end of the stream.
      {"empty message", {{{}}}, false, kHelperClientGone, 0},
      {"short header",
       {{std::vector<std::uint8_t>(good.bytes.begin(), good.bytes.end() - 1)}},
       false,
       kHelperBadRequest,
       0},
      {"long header", {{longer}}, false, kHelperBadRequest, 0},
      {"wrong magic",
       {with(2, [](auto& h) { h.magic ^= 1; }), twoAddresses},
       false,
       kHelperBadRequest,
       0},
      {"no address", {with(0, [](auto&) {})}, false, kHelperBadRequest, 0},
      {"too many addresses",
       {with(kMaxSweepAddresses + 1, [](auto&) {})},
       false,
       kHelperBadRequest,
       0},
      {"payload too large",
       {with(2, [](auto& h) { h.size = kMaxPayload + 1; }), twoAddresses},
       false,
       kHelperBadRequest,
       0},
      {"ttl 0", {with(2, [](auto& h) { h.ttl = 0; }), twoAddresses}, false, kHelperBadRequest, 0},
      {"ttl 256",
       {with(2, [](auto& h) { h.ttl = 256; }), twoAddresses},
       false,
       kHelperBadRequest,
       0},
      {"negative wait",
       {with(2, [](auto& h) { h.timeoutMs = -1; }), twoAddresses},
       false,
       kHelperBadRequest,
       0},
      {"other IP flags",
       {with(2, [](auto& h) { h.flags = 1; }), twoAddresses},
       false,
       kHelperBadRequest,
       0},
      {"too many resends",
       {with(2, [](auto& h) { h.retries = kMaxRetries + 1; }), twoAddresses},
       false,
       kHelperBadRequest,
       0},
      {"pace without window",
       {with(2, [](auto& h) { h.firstRequestsPerWindow = 5; }), twoAddresses},
       false,
       kHelperBadRequest,
       0},
      {"ragged addresses", {good, {ragged}}, false, kHelperBadRequest, 0},
      {"more addresses than announced", {good, threeAddresses}, false, kHelperBadRequest, 0},
      {"chunk larger than allowed",
       {header(Header(kAddressesPerChunk + 1)), {Addresses(kAddressesPerChunk + 1)}},
       false,
       kHelperBadRequest,
       0},
      {"leaves before all addresses", {good, oneAddress}, true, kHelperClientGone, 0},
      // A whole request on silent loopback with a 300 ms wait: it sweeps and ends.
      {"good request", {good, twoAddresses}, false, kHelperDone, 2},
      {"good request in two chunks", {good, oneAddress, oneAddress}, false, kHelperDone, 2},
      {"bytes after the request", {good, twoAddresses, {{1, 2, 3}}}, false, kHelperBadRequest, 0},
  };
}

// As root in a namespace of its own, so the helper has its socket and gets as
// far as each row lets it. Loopback stays silent: the sweep waits, and only
// echo requests may leave.
TEST(IcmpHelperTest, HostileClientsGetNoDescriptorAndBadInputEndsIt) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    NETNS_EXPECT(Shell("echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all"), r);
    long echoes = 0;
    auto before = SnmpCounters();
    for (const HostileRow& row : HostileRows()) {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return r + "socketpair";
      int ours = ends[0], theirs = AboveChannelNumber(ends[1]);
      pid_t pid = SpawnHelper({"3"}, theirs);
      close(theirs);
      HelperReply ready{};
      ssize_t size = recv(ours, &ready, sizeof ready, 0);
      if (size != sizeof ready || ready.type != kReplyReady || ready.error != 0)
        r += std::string(row.name) + ": not ready; ";
      for (const Message& m : row.messages) SendMessage(ours, m);
      if (row.closeAfter) close(ours);
      Heard heard = row.closeAfter ? Heard{} : ReceiveAll(ours);
      int status = ExitStatus(pid);
      if (!row.closeAfter) close(ours);
      if (status != row.status)
        r += std::string(row.name) + ": status " + std::to_string(status) + "; ";
      if (heard.withControl != 0 || heard.other != 0)
        r += std::string(row.name) + ": control data or strange messages; ";
      if (heard.results != row.results || heard.ends != (row.status == kHelperDone ? 1 : 0))
        r += std::string(row.name) + ": " + std::to_string(heard.results) + " results, " +
             std::to_string(heard.ends) + " ends; ";
      // Every address of these requests is 127.0.0.1, swept once a request.
      echoes += row.results > 0 ? 1 : 0;
    }
    auto after = SnmpCounters();
    // Only the good rows sent anything: one echo request per distinct address.
    const std::string sent = "Icmp:OutEchos +" + std::to_string(echoes);
    const std::string messages = "Icmp:OutMsgs +" + std::to_string(echoes);
    NETNS_EXPECT(
        (ChangedCounters(before, after, "Icmp:Out") == std::vector<std::string>{sent, messages}),
        r);
    return r;
  }));
}

// The helper must hold no capability by the time it reads its client's
// request, and stay so while it sweeps.
TEST(IcmpHelperTest, HoldsNoCapabilityOnceReady) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
      return std::string("socketpair");
    int ours = ends[0], theirs = AboveChannelNumber(ends[1]);
    pid_t pid = SpawnHelper({"3"}, theirs);
    close(theirs);
    NETNS_EXPECT(pid > 0, r);
    HelperReply ready{};
    NETNS_EXPECT(recv(ours, &ready, sizeof ready, 0) == sizeof ready && ready.error == 0, r);
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (const char* set : {"CapEff", "CapPrm", "CapInh", "CapAmb"})
      if (StatusField(set, status) != "0000000000000000") r += std::string(set) + " held; ";
    NETNS_EXPECT(StatusField("NoNewPrivs", status) == "1", r);
    close(ours);
    NETNS_EXPECT(ExitStatus(pid) == kHelperClientGone, r);
    return r;
  }));
}

// A file capability makes the kernel mark the helper non-dumpable on exec;
// an ambient capability, which any launcher can pass down, does not. Started
// so by nobody, the helper must still shut its process to nobody once it is
// ready: no descriptors, no environment through /proc.
bool BecomeNobodyWithAmbientNetRaw() {
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || setgroups(0, nullptr) != 0 ||
      setresgid(nogroup, nogroup, nogroup) != 0 || setresuid(nobody, nobody, nobody) != 0)
    return false;
  cap_t caps = cap_init();
  cap_value_t raw = CAP_NET_RAW;
  bool ok = caps && cap_set_flag(caps, CAP_PERMITTED, 1, &raw, CAP_SET) == 0 &&
            cap_set_flag(caps, CAP_INHERITABLE, 1, &raw, CAP_SET) == 0 && cap_set_proc(caps) == 0 &&
            cap_set_ambient(CAP_NET_RAW, CAP_SET) == 0;
  cap_free(caps);
  return ok;
}

TEST(IcmpHelperTest, ShutToItsOwnUserEvenWithoutAFileCapability) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    if (!BecomeNobodyWithAmbientNetRaw())
      return std::string("could not become nobody with CAP_NET_RAW");
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
      return std::string("socketpair");
    int ours = ends[0], theirs = AboveChannelNumber(ends[1]);
    pid_t pid = SpawnHelper({"3"}, theirs);
    close(theirs);
    HelperReply ready{};
    NETNS_EXPECT(recv(ours, &ready, sizeof ready, 0) == sizeof ready && ready.error == 0, r);
    const std::string proc = "/proc/" + std::to_string(pid);
    NETNS_EXPECT(StatusField("Uid", proc + "/status").rfind("65534", 0) == 0, r);
    DIR* fds = opendir((proc + "/fd").c_str());
    NETNS_EXPECT(!fds && errno == EACCES, r);
    if (fds) closedir(fds);
    NETNS_EXPECT(!std::ifstream(proc + "/environ").is_open(), r);
    close(ours);
    NETNS_EXPECT(ExitStatus(pid) == kHelperClientGone, r);
    return r;
  }));
}

}  // namespace
