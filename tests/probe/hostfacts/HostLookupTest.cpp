/*
 * Checks how an IPv4 address is turned into a host name or a MAC address, and that a lookup which
 * could not be made is told apart from one that found nothing. Formatting and ARP table parsing
 * work on plain strings. The other tests run a lambda through RunInFreshNetns, gather failed
 * expectations in a string and hand it back: empty text means that all of them held, and no report
 * at all skips the test.
 */
#include "HostLookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "FreshNetns.h"

using namespace zarvent::probe;
using zarvent::fakes::RunInFreshNetns;
using zarvent::fakes::Shell;

// The byte 0x0a has to come out as 0A: a group keeps its leading zero.
TEST(HostLookupTest, MacIsSixUpperCaseTwoDigitGroups) {
  EXPECT_EQ(FormatMac({0x00, 0x0a, 0xff, 0x1a, 0x2b, 0x3c}), "00-0A-FF-1A-2B-3C");
}

TEST(HostLookupTest, OnlyCompleteNeighbourEntriesGiveAMac) {
  // Bit 0x2 of the flags marks a complete entry, so 0x2 and 0x6 count and 0x0 does not. The last
  // three rows are damaged: a digit that is not hex, a line that stops after the address, and a
  // seventh group in the MAC.
  const char* table =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "10.0.0.2         0x1         0x2         02:00:00:00:00:02     *        eth0\n"
      "10.0.0.3         0x1         0x0         00:00:00:00:00:00     *        eth0\n"
      "10.0.0.4         0x1         0x6         aa:bb:cc:dd:ee:ff     *        eth0\n"
      "10.0.0.5         0x1         0x2         zz:bb:cc:dd:ee:ff     *        eth0\n"
      "10.0.0.6\n"
      "10.0.0.7         0x1         0x2         02:00:00:00:00:07:99  *        eth0\n";
  struct Case {
    const char* ip;
    std::optional<MacAddress> mac;
  };
  for (const Case& c :
       {Case{"10.0.0.2", MacAddress{2, 0, 0, 0, 0, 2}}, Case{"10.0.0.3", std::nullopt},
        Case{"10.0.0.4", MacAddress{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}},
        Case{"10.0.0.5", std::nullopt}, Case{"10.0.0.6", std::nullopt},
        Case{"10.0.0.7", std::nullopt}, Case{"10.0.0.20", std::nullopt}}) {
    EXPECT_EQ(FindInArpTable(table, inet_addr(c.ip)), c.mac) << c.ip;
  }
  EXPECT_FALSE(FindInArpTable("", inet_addr("10.0.0.2")));
}

// Out of descriptors, neither lookup can ask anybody: that is a failure of
// this machine, never "nothing found".
TEST(HostLookupTest, NoDescriptorLeftIsAFailureNotAnEmptyAnswer) {
  auto report = RunInFreshNetns([] {
    std::string r;
    // Asked once while descriptors are plentiful, which shows that the name resolves here and that
    // the later failure comes from the limit.
    NETNS_EXPECT(LookupHostName(inet_addr("127.0.0.1")).value == "localhost", r);
    // Lowered before the loop below, which would otherwise have to open as many files as the
    // inherited limit allows.
    rlimit few{64, 64};
    setrlimit(RLIMIT_NOFILE, &few);
    std::vector<int> held;
    // Runs until open fails, so that no descriptor is left for the two lookups that follow.
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
    LookupResult name = LookupHostName(inet_addr("127.0.0.1"));
    MacLookup mac = GetMacAddress(inet_addr("127.0.0.1"));
    for (int fd : held) close(fd);
    NETNS_EXPECT(name.failure && name.failure->err == EMFILE, r);
    NETNS_EXPECT(mac.failure && mac.failure->err == EMFILE, r);
    // A position of 0 means the message begins with the path, so it tells which file could not be
    // opened.
    NETNS_EXPECT(mac.failure && mac.failure->Message().find("/proc/net/arp") == 0, r);
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

// Names from a hosts file of the test's own (a private mount over /etc/hosts
// in the child's namespace): the resolver passes any bytes on, so a name that
// is no printable text must come back as no answer, never as a failure.
TEST(HostLookupTest, NamesThatAreNoPrintableTextAreNotFound) {
  struct Case {
    const char* ip;
    std::string name;  // as the hosts file has it
    bool found;
  };
  const std::vector<Case> cases = {
      {"127.0.0.2", "plain-name.lab", true},
      {"127.0.0.3", "esc\x1b[2Jname", false},
      {"127.0.0.4", "bell\x07name", false},
      {"127.0.0.5", "next\xc2\x85line", false},  // U+0085, a C1 control
      {"127.0.0.6", "del\x7fname", false},
      {"127.0.0.7", "bad\xff\xfeutf8", false},
      {"127.0.0.8", "\xc0\x80overlong", false},
      {"127.0.0.9", "=HYPERLINK(\"x\")", true},  // printable: a spreadsheet's problem
      {"127.0.0.10", "\xe4\xb8\xad\xe6\x96\x87\xe5\x90\x8d", true},  // 中文名
      {"127.0.0.11", "ad\xe2\x80\x8bmin", false},                    // zero-width space
      {"127.0.0.12", "\xe3\x85\xa4", false},                         // Hangul filler: looks blank
      {"127.0.0.13", "cafe\xcc\x81", true},                          // a combining mark
  };
  auto report = RunInFreshNetns([&] {
    std::string r;
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/zarvent-hosts-XXXXXX";
    if (!mkdtemp(folder)) return std::string("mkdtemp failed");
    const std::string hosts = std::string(folder) + "/hosts";
    const std::string nsswitch = std::string(folder) + "/nsswitch.conf";
    {
      // The inner block closes both files, and so flushes them, before they are mounted and read.
      std::ofstream out(hosts, std::ios::binary);
      for (const Case& c : cases) out << c.ip << " " << c.name << "\n";
      // With files as the only source, a name missing from the hosts file is not looked for in
      // DNS.
      std::ofstream(nsswitch) << "hosts: files\n";
    }
    // The order matters. The mount namespace comes first, then the whole tree is made private so
    // that the two bind mounts can't spread to the machine's own /etc. The chain stops at the
    // first step that fails, which leaves its errno for the message below.
    bool mounted = unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 &&
                   mount(nsswitch.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) == 0;
    if (!mounted) {
      r = "could not mount a private /etc/hosts: " + std::string(std::strerror(errno));
    } else {
      for (const Case& c : cases) {
        LookupResult result = LookupHostName(inet_addr(c.ip));
        if (result.failure) r += std::string(c.ip) + ": a failure; ";
        // A name that must not be found is expected as an empty value; the line above has already
        // ruled out a failure.
        if (result.value != (c.found ? c.name : ""))
          r += std::string(c.ip) + ": " + result.value + "; ";
      }
    }
    umount(hosts.c_str());  // in our namespace only; the files go either way
    std::filesystem::remove_all(folder);
    return r;
  });
  if (!report) GTEST_SKIP() << "needs root to make a namespace";
  EXPECT_EQ(*report, "");
}

namespace {

// Inside a namespace of the test's own: the machine's own interface and a
// complete neighbour entry.
void ExpectClean(const std::optional<std::string>& report) {
  // GTEST_SKIP returns from this helper only, not from the test, so a test should call it as its
  // last statement.
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

}  // namespace

TEST(HostLookupTest, OwnInterfaceGivesItsOwnMac) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    // One end of a veth pair serves as an interface whose address and MAC the test can choose.
    NETNS_EXPECT(Shell("ip link add zv0 address 02:00:0a:ff:00:0c type veth peer name zv1 && "
                       "ip addr add 10.7.7.1/24 dev zv0 && ip link set zv0 up"),
                 r);
    // The kernel keeps no neighbour entry for the machine's own address, so this MAC has to come
    // from the interface itself.
    NETNS_EXPECT(GetMacAddress(inet_addr("10.7.7.1")).mac == ParseMac("02-00-0A-FF-00-0C"), r);
    // Loopback has no hardware address; nobody answers for 10.7.7.2.
    for (const char* none : {"127.0.0.1", "10.7.7.2"}) {
      MacLookup mac = GetMacAddress(inet_addr(none));
      // Neither a MAC nor a failure: the question could be asked, and the answer is that there is
      // none.
      NETNS_EXPECT(!mac.mac && !mac.failure, r);
    }
    return r;
  }));
}

TEST(HostLookupTest, CompleteNeighbourEntryGivesItsMac) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    // A permanent entry is complete as soon as it is added, so no host has to answer at 10.7.7.9.
    NETNS_EXPECT(
        Shell("ip link add zv0 type veth peer name zv1 && ip addr add 10.7.7.1/24 dev zv0 && "
              "ip link set zv0 up && "
              "ip neigh add 10.7.7.9 lladdr 02:00:00:0a:00:09 dev zv0 nud permanent"),
        r);
    NETNS_EXPECT(GetMacAddress(inet_addr("10.7.7.9")).mac == ParseMac("02-00-00-0A-00-09"), r);
    return r;
  }));
}
