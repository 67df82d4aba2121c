// The client of zarvent-icmp-helper against the real helper (as root, and as
// nobody with and without the file capability) and against fakes that
// answer wrongly or not at all. The real helper's sockets are only opened
// inside network namespaces of the test's own.
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FakeIcmpHelper.h"
#include "FreshNetns.h"
#include "IcmpHelperClient.h"
#include "IcmpHelperProtocol.h"
#include "PrivilegeFixtures.h"

using namespace zarvent::probe;
using namespace zarvent::fakes;
using namespace zarvent::helper;

namespace {

void ExpectClean(const std::optional<std::string>& report) {
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  if (*report == "SKIP file capability")
    GTEST_SKIP() << "file capabilities do not work in the temporary folder";
  EXPECT_EQ(*report, "");
}

int SocketOption(int fd, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  return getsockopt(fd, SOL_SOCKET, name, &value, &size) == 0 ? value : -1;
}

// What a received socket must be: raw ICMP, non-blocking, close-on-exec, and
// able to ping loopback through the helper's filter.
std::string CheckUsableRawSocket(const std::variant<OwnedFd, IcmpHelperError>& result) {
  std::string r;
  if (auto* error = std::get_if<IcmpHelperError>(&result)) return "refused: " + error->text + "; ";
  int fd = std::get<OwnedFd>(result).fd();
  NETNS_EXPECT(SocketOption(fd, SO_DOMAIN) == AF_INET, r);
  NETNS_EXPECT(SocketOption(fd, SO_TYPE) == SOCK_RAW, r);
  NETNS_EXPECT(SocketOption(fd, SO_PROTOCOL) == IPPROTO_ICMP, r);
  NETNS_EXPECT(fcntl(fd, F_GETFL) & O_NONBLOCK, r);
  NETNS_EXPECT(fcntl(fd, F_GETFD) & FD_CLOEXEC, r);
  NETNS_EXPECT(LoopbackAnswersOn(fd), r);
  return r;
}

TEST(IcmpHelperClientTest, RootGetsAWorkingRawSocketAndNothingIsLeftBehind) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    int before = OpenDescriptorCount();
    {
      auto result = OpenRawIcmpThroughHelper(ZARVENT_ICMP_HELPER);
      r += CheckUsableRawSocket(result);
      NETNS_EXPECT(OpenDescriptorCount() == before + 1, r);
    }
    NETNS_EXPECT(OpenDescriptorCount() == before, r);
    NETNS_EXPECT(!HasChildren(), r);
    return r;
  }));
}

TEST(IcmpHelperClientTest, HelperWithoutCapabilityTellsAnOrdinaryUserEperm) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string helper = folder.Copy(ZARVENT_ICMP_HELPER, kIcmpHelperName);
  ASSERT_FALSE(helper.empty());
  ExpectClean(RunInFreshNetns([&] {
    std::string r;
    if (!BecomeNobody()) return std::string("could not become nobody");
    auto result = OpenRawIcmpThroughHelper(helper);
    auto* error = std::get_if<IcmpHelperError>(&result);
    NETNS_EXPECT(error && error->error == EPERM, r);
    NETNS_EXPECT(error && error->text.find("setcap cap_net_raw+ep " + helper) != std::string::npos,
                 r);
    NETNS_EXPECT(!HasChildren(), r);
    return r;
  }));
}

// The installed arrangement: a user without any capability, the helper with
// cap_net_raw on the file.
TEST(IcmpHelperClientTest, HelperWithFileCapabilityServesAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set a file capability";
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string helper = folder.Copy(ZARVENT_ICMP_HELPER, kIcmpHelperName);
  ASSERT_FALSE(helper.empty());
  cap_t raw = cap_from_text("cap_net_raw+ep");
  ASSERT_NE(raw, nullptr);
  // A nosuid mount keeps the attribute but ignores it.
  struct statvfs mount {};
  bool capable = cap_set_file(helper.c_str(), raw) == 0 && statvfs(helper.c_str(), &mount) == 0 &&
                 !(mount.f_flag & ST_NOSUID);
  cap_free(raw);
  ExpectClean(RunInFreshNetns([&] {
    if (!capable) return std::string("SKIP file capability");
    if (!BecomeNobody()) return std::string("could not become nobody");
    std::string r;
    NETNS_EXPECT(socket(AF_INET, SOCK_RAW, IPPROTO_ICMP) < 0 && errno == EPERM, r);
    r += CheckUsableRawSocket(OpenRawIcmpThroughHelper(helper));
    return r;
  }));
}

struct FakeRow {
  const char* mode;
  int error;
};

void PrintTo(const FakeRow& row, std::ostream* out) { *out << row.mode; }

class FakeHelperTest : public testing::TestWithParam<FakeRow> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    fake_ = folder_.Link(ZARVENT_FAKE_ICMP_HELPER, GetParam().mode);
    ASSERT_FALSE(fake_.empty());
  }
  SharedTempFolder folder_;
  std::string fake_;
};

// Each wrong answer is refused within the time allowed, and neither a
// descriptor nor a process of it outlives the call.
TEST_P(FakeHelperTest, IsRefusedAndLeavesNothingBehind) {
  int before = OpenDescriptorCount();
  auto result = OpenRawIcmpThroughHelper(fake_, 500);
  auto* error = std::get_if<IcmpHelperError>(&result);
  ASSERT_NE(error, nullptr) << GetParam().mode << " was accepted";
  EXPECT_EQ(error->error, GetParam().error) << error->text;
  EXPECT_NE(error->text.find(fake_), std::string::npos) << error->text;
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_FALSE(HasChildren());
}

INSTANTIATE_TEST_SUITE_P(
    WrongAnswers, FakeHelperTest,
    testing::Values(FakeRow{"exits-at-once", EPROTO}, FakeRow{"silent", ETIMEDOUT},
                    FakeRow{"closes-and-stays", EPROTO}, FakeRow{"sends-udp", EPROTO},
                    FakeRow{"no-descriptor", EPROTO}, FakeRow{"two-descriptors", EPROTO},
                    FakeRow{"error-with-descriptor", EPROTO}, FakeRow{"bad-magic", EPROTO},
                    FakeRow{"short-report", EPROTO}, FakeRow{"long-report", EPROTO},
                    FakeRow{"reports-eacces", EACCES},
                    FakeRow{"reports-start", kFakeStartReportBase}),
    [](const auto& info) {
      std::string name = info.param.mode;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// A helper that hands over a good socket but does not exit is killed and
// its socket refused.
TEST(IcmpHelperClientTest, HelperThatStaysAfterAnsweringIsKilledAndRefused) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string fake = folder.Link(ZARVENT_FAKE_ICMP_HELPER, "raw-then-stays");
  ExpectClean(RunInFreshNetns([&] {
    std::string r;
    int before = OpenDescriptorCount();
    auto result = OpenRawIcmpThroughHelper(fake, 300);
    auto* error = std::get_if<IcmpHelperError>(&result);
    NETNS_EXPECT(error && error->error == EPROTO, r);
    NETNS_EXPECT(OpenDescriptorCount() == before, r);
    NETNS_EXPECT(!HasChildren(), r);
    return r;
  }));
}

TEST(IcmpHelperClientTest, NoHelperToStartIsAnError) {
  SharedTempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string notExecutable = folder.path() + "/plain-file";
  ASSERT_TRUE(std::ofstream(notExecutable) << "not a program");
  struct Row {
    std::string path;
    int error;
  };
  for (const Row& row : {Row{"", ENOENT}, Row{folder.path() + "/missing", ENOENT},
                         Row{notExecutable, EACCES}, Row{folder.path(), EACCES}}) {
    if (geteuid() == 0 && row.path == notExecutable) continue;  // root may open it
    auto result = OpenRawIcmpThroughHelper(row.path);
    auto* error = std::get_if<IcmpHelperError>(&result);
    ASSERT_NE(error, nullptr) << row.path;
    EXPECT_EQ(error->error, row.error) << row.path << ": " << error->text;
    EXPECT_NE(error->text.find(row.path), std::string::npos) << error->text;
  }
  EXPECT_FALSE(HasChildren());
}

TEST(IcmpHelperClientTest, DefaultPathIsTheHelperBesideTheProgram) {
  char built[PATH_MAX];
  ASSERT_NE(realpath(ZARVENT_ICMP_HELPER, built), nullptr);
  // The tests and the helper are built into one folder, as the package installs the programs.
  EXPECT_EQ(DefaultHelperPath(), built);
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
// AF_UNIX socket, and nothing else.
TEST(IcmpHelperTest, RefusesAnythingButOneDescriptorNumberOfAUnixSocket) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  pipeEnds[0] = AboveChannelNumber(pipeEnds[0]);
  int udp = AboveChannelNumber(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ASSERT_GE(pipeEnds[0], 0);
  ASSERT_GE(udp, 0);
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
  };
  for (const Row& row : rows) {
    std::string shown = row.args.empty() ? "(none)" : row.args[0];
    EXPECT_EQ(ExitStatus(SpawnHelper(row.args, row.channel)), row.status) << "argument " << shown;
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(udp);
}

// The helper must hold no capability by the time it hands the socket over.
// With the channel's queue full, its send waits until the test reads, which
// leaves time to look at its capability sets while it holds the socket.
TEST(IcmpHelperTest, HoldsNoCapabilityWhenItHandsTheSocketOver) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
      return std::string("socketpair");
    int ours = ends[0], theirs = AboveChannelNumber(ends[1]);
    fcntl(theirs, F_SETFL, O_NONBLOCK);
    const char filler = 0;
    while (send(theirs, &filler, 1, 0) == 1) {
    }
    fcntl(theirs, F_SETFL, 0);
    pid_t pid = SpawnHelper({"3"}, theirs);
    close(theirs);
    NETNS_EXPECT(pid > 0, r);

    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    bool nothingHeld = false;
    for (int i = 0; i < 500 && !nothingHeld; ++i) {
      nothingHeld = true;
      for (const char* set : {"CapEff", "CapPrm", "CapInh", "CapAmb"})
        nothingHeld = nothingHeld && StatusField(set, status) == "0000000000000000";
      if (!nothingHeld) usleep(10'000);
    }
    NETNS_EXPECT(nothingHeld, r);

    // Drain the filler; the report comes last, with the socket.
    int received = -1;
    for (;;) {
      IcmpHelperReport report{};
      iovec data{&report, sizeof report};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
      msghdr message{};
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      ssize_t size = recvmsg(ours, &message, MSG_CMSG_CLOEXEC);
      if (size == 1) continue;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      NETNS_EXPECT(size == sizeof report && report.magic == kIcmpHelperMagic && report.error == 0,
                   r);
      if (header && header->cmsg_type == SCM_RIGHTS)
        std::memcpy(&received, CMSG_DATA(header), sizeof received);
      break;
    }
    NETNS_EXPECT(received >= 0 && SocketOption(received, SO_TYPE) == SOCK_RAW, r);
    NETNS_EXPECT(ExitStatus(pid) == kHelperSent, r);
    close(received);
    close(ours);
    return r;
  }));
}

}  // namespace
