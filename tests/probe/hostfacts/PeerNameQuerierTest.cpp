// The name querier against fake hosts on loopback, inside a network namespace
// of the test's own: each fake host answers its queries as its row says.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include "FreshNetns.h"
#include "PeerNameQuerier.h"
#include "PeerReplies.h"

using namespace zarvent::probe;
using zarvent::fakes::Bytes;
using zarvent::fakes::RunInFreshNetns;

namespace {

constexpr uint16_t kNetbiosPort = 10137;
constexpr uint16_t kMdnsPort = 15353;
const uint32_t kStranger = inet_addr("127.0.0.99");  // sends replies it was not asked for

// WrongQuestion: the right id and port, but about another question (the
// NetBIOS status of another name, a repeated question for another address
// or for the service list).
enum class Reply {
  Right,
  WrongId,
  WrongSource,
  WrongPort,
  WrongQuestion,
  Silent,
  ResendOnly,
  Twice
};

struct FakeHost {
  const char* ip;
  Reply netbios;
  Reply mdns;
  PeerNames expected;  // what done must get
  int netbiosQueries;  // how many the querier must send
  int mdnsQueries;     // of each of the two mDNS queries, which are answered alike
};

// What a fake host says its names and services are, however it answers.
PeerNames NamesOf(const char* ip) {
  std::string last = std::strrchr(ip, '.') + 1;
  return {"HOST-" + last, "host-" + last + ".local", {"_ipp._tcp", "_h" + last + "._udp"}, true};
}

// A service type query names "_services" where a reverse query names the address.
bool AsksForServices(const uint8_t* query, std::size_t size) {
  constexpr std::string_view kLabel = "_services";
  return std::string_view(reinterpret_cast<const char*>(query), size).find(kLabel) !=
         std::string_view::npos;
}

// reply, of the query it answers, made about another question: for NetBIOS
// the answer's name is "+" instead of "*"; for mDNS it repeats a question
// that was not asked (the service list for the reverse query, an address
// for the service list).
Bytes AboutAnotherQuestion(const Bytes& reply, bool netbios, const char* ip) {
  if (netbios) {
    Bytes other = reply;
    other.at(14) = 'L';  // "CK" + 30 "A"s is "*"; "CL" is "+"
    return other;
  }
  const bool services = reply.size() > 12 && AsksForServices(reply.data(), reply.size());
  const Bytes question = zarvent::fakes::EncodeName(
      services ? ReverseName(inet_addr(ip)) : std::string("_services._dns-sd._udp.local"));
  Bytes other(reply.begin(), reply.begin() + 12);
  other[5] = 1;  // one question
  other.insert(other.end(), question.begin(), question.end());
  other.insert(other.end(), {0, 12, 0, 1});
  other.insert(other.end(), reply.begin() + 12, reply.end());
  return other;
}

std::vector<std::string> WithLocal(const std::vector<std::string>& types) {
  std::vector<std::string> full;
  for (const std::string& type : types) full.push_back(type + ".local");
  return full;
}

int BoundSocket(uint32_t ip, uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip;
  a.sin_port = htons(port);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Every fake host's two sockets served by one thread.
class FakeHosts {
 public:
  explicit FakeHosts(const std::vector<FakeHost>& hosts) : hosts_(hosts) {
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
      uint32_t ip = inet_addr(hosts_[i].ip);
      listeners_.push_back({BoundSocket(ip, kNetbiosPort), i, true});
      listeners_.push_back({BoundSocket(ip, kMdnsPort), i, false});
      otherPort_.push_back(BoundSocket(ip, 0));
    }
    strangerNetbios_ = BoundSocket(kStranger, kNetbiosPort);
    strangerMdns_ = BoundSocket(kStranger, kMdnsPort);
    queries_.assign(hosts_.size() * 3, 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeHosts() {
    stop_ = true;
    thread_.join();
    for (auto& l : listeners_) close(l.fd);
    for (int fd : otherPort_) close(fd);
    close(strangerNetbios_);
    close(strangerMdns_);
  }

  bool Ready() const {
    for (auto& l : listeners_)
      if (l.fd < 0) return false;
    for (int fd : otherPort_)
      if (fd < 0) return false;
    return strangerNetbios_ >= 0 && strangerMdns_ >= 0;
  }

  // Of the NetBIOS query, else of the mDNS reverse query.
  int Queries(std::size_t host, bool netbios) {
    std::lock_guard lock(mutex_);
    return queries_[host * 3 + (netbios ? 0 : 1)];
  }
  int ServiceQueries(std::size_t host) {
    std::lock_guard lock(mutex_);
    return queries_[host * 3 + 2];
  }

 private:
  struct Listener {
    int fd;
    std::size_t host;
    bool netbios;
  };

  void Serve() {
    std::vector<pollfd> fds;
    for (auto& l : listeners_) fds.push_back({l.fd, POLLIN, 0});
    while (!stop_) {
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & POLLIN) Answer(listeners_[i]);
      }
    }
  }

  void Answer(const Listener& l) {
    uint8_t buffer[1500];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n =
        recvfrom(l.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 2) return;
    const bool services = !l.netbios && AsksForServices(buffer, static_cast<std::size_t>(n));
    int count;
    {
      std::lock_guard lock(mutex_);
      count = ++queries_[l.host * 3 + (l.netbios ? 0 : services ? 2 : 1)];
    }
    const FakeHost& host = hosts_[l.host];
    const Reply how = l.netbios ? host.netbios : host.mdns;
    uint16_t id = static_cast<uint16_t>(buffer[0] << 8 | buffer[1]);
    if (how == Reply::Silent || (how == Reply::ResendOnly && count == 1)) return;
    if (how == Reply::WrongId) ++id;
    const PeerNames names = NamesOf(host.ip);
    Bytes reply =
        l.netbios  ? zarvent::fakes::NodeStatusReply(id, {{names.netbios}, {names.netbios, 0x20}})
        : services ? zarvent::fakes::ServiceListReply(id, WithLocal(names.services))
                   : zarvent::fakes::PtrReply(id, inet_addr(host.ip), names.mdns);
    if (how == Reply::WrongQuestion) reply = AboutAnotherQuestion(reply, l.netbios, host.ip);
    int fd = l.fd;
    if (how == Reply::WrongSource) fd = l.netbios ? strangerNetbios_ : strangerMdns_;
    if (how == Reply::WrongPort) fd = otherPort_[l.host];
    for (int i = 0; i < (how == Reply::Twice ? 2 : 1); ++i)
      sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  }

  std::vector<FakeHost> hosts_;
  std::vector<Listener> listeners_;
  std::vector<int> otherPort_;
  int strangerNetbios_ = -1;
  int strangerMdns_ = -1;
  std::mutex mutex_;
  std::vector<int> queries_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What the done callbacks brought, by address.
class Answers {
 public:
  PeerNameQuerier::Done Collector() {
    return [this](uint32_t ip, const PeerNames& names) {
      std::lock_guard lock(mutex_);
      byIp_[ip].push_back(names);
      changed_.notify_all();
    };
  }
  // Waits (bounded) until count addresses have had their done.
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return byIp_.size() >= count; });
  }
  std::vector<PeerNames> For(const char* ip) {
    std::lock_guard lock(mutex_);
    return byIp_[inet_addr(ip)];
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return byIp_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, std::vector<PeerNames>> byIp_;
};

PeerNameOptions TestOptions(std::chrono::milliseconds timeout) {
  PeerNameOptions options;
  options.timeout = timeout;
  options.netbiosPort = kNetbiosPort;
  options.mdnsPort = kMdnsPort;
  return options;
}

void ExpectClean(const std::optional<std::string>& report) {
  if (!report) GTEST_SKIP() << "needs root to make a network namespace";
  EXPECT_EQ(*report, "");
}

std::string Describe(const std::vector<PeerNames>& got) {
  std::string text;
  for (const PeerNames& n : got) {
    text += "[" + n.netbios + "|" + n.mdns;
    for (const std::string& type : n.services) text += "|" + type;
    text += "] ";
  }
  return text;
}

}  // namespace

TEST(PeerNameQuerierTest, OnlyRepliesFromTheAskedHostsPortWithItsIdCount) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    const std::vector<FakeHost> hosts = {
        {"127.0.0.2", Reply::Right, Reply::Right, NamesOf("127.0.0.2"), 1, 1},
        {"127.0.0.3", Reply::Silent, Reply::Silent, {}, 2, 2},
        {"127.0.0.4", Reply::WrongId, Reply::WrongId, {}, 2, 2},
        {"127.0.0.5", Reply::WrongSource, Reply::WrongSource, {}, 2, 2},
        {"127.0.0.6", Reply::WrongPort, Reply::WrongPort, {}, 2, 2},
        {"127.0.0.7", Reply::ResendOnly, Reply::ResendOnly, NamesOf("127.0.0.7"), 2, 2},
        {"127.0.0.8", Reply::Right, Reply::Silent, {"HOST-8", "", {}, true}, 1, 2},
        {"127.0.0.9", Reply::Twice, Reply::Twice, NamesOf("127.0.0.9"), 1, 1},
        {"127.0.0.11", Reply::WrongQuestion, Reply::WrongQuestion, {}, 2, 2},
    };
    FakeHosts fakes(hosts);
    NETNS_EXPECT(fakes.Ready(), r);
    auto created = PeerNameQuerier::Create(TestOptions(std::chrono::milliseconds(600)));
    NETNS_EXPECT(created.querier && !created.error, r);
    if (!created.querier) return r + created.error->Message();
    Answers answers;
    for (const FakeHost& h : hosts)
      NETNS_EXPECT(created.querier->Ask(inet_addr(h.ip), answers.Collector()), r);
    // An address where nothing listens: the kernel's port-unreachable only.
    NETNS_EXPECT(created.querier->Ask(inet_addr("127.0.0.10"), answers.Collector()), r);
    NETNS_EXPECT(answers.WaitFor(hosts.size() + 1), r);
    // Room for a second, wrong done call before counting them.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    created.querier->Stop();
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      const FakeHost& h = hosts[i];
      auto got = answers.For(h.ip);
      if (got.size() != 1 || got[0].netbios != h.expected.netbios ||
          got[0].mdns != h.expected.mdns || got[0].services != h.expected.services ||
          got[0].fileServer != h.expected.fileServer)
        r += std::string(h.ip) + " gave " + Describe(got) + "; ";
      if (fakes.Queries(i, true) != h.netbiosQueries || fakes.Queries(i, false) != h.mdnsQueries ||
          fakes.ServiceQueries(i) != h.mdnsQueries)
        r += std::string(h.ip) + " was asked " + std::to_string(fakes.Queries(i, true)) + "+" +
             std::to_string(fakes.Queries(i, false)) + "+" +
             std::to_string(fakes.ServiceQueries(i)) + " times; ";
    }
    auto unreachable = answers.For("127.0.0.10");
    NETNS_EXPECT(
        unreachable.size() == 1 && unreachable[0].netbios.empty() && unreachable[0].mdns.empty(),
        r);
    return r;
  }));
}

TEST(PeerNameQuerierTest, DoneComesWhenEveryQueryIsAnsweredAndNeverAfterStop) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    const std::vector<FakeHost> hosts = {{"127.0.0.2", Reply::Right, Reply::Right, {}, 1, 1},
                                         {"127.0.0.3", Reply::Silent, Reply::Silent, {}, 1, 1}};
    FakeHosts fakes(hosts);
    NETNS_EXPECT(fakes.Ready(), r);
    // A timeout far longer than the test may take: a done for the answering
    // host can only come from its answers.
    auto created = PeerNameQuerier::Create(TestOptions(std::chrono::minutes(10)));
    if (!created.querier) return created.error->Message();
    Answers answers;
    NETNS_EXPECT(created.querier->Ask(inet_addr("127.0.0.3"), answers.Collector()), r);
    NETNS_EXPECT(created.querier->Ask(inet_addr("127.0.0.2"), answers.Collector()), r);
    NETNS_EXPECT(answers.WaitFor(1), r);
    auto got = answers.For("127.0.0.2");
    NETNS_EXPECT(got.size() == 1 && got[0].netbios == "HOST-2" && got[0].mdns == "host-2.local" &&
                     got[0].services == NamesOf("127.0.0.2").services,
                 r);
    created.querier->Stop();
    NETNS_EXPECT(answers.Count() == 1, r);  // the silent host's question ended unanswered
    NETNS_EXPECT(!created.querier->Ask(inet_addr("127.0.0.2"), answers.Collector()), r);
    NETNS_EXPECT(!created.querier->Error(), r);
    created.querier.reset();
    NETNS_EXPECT(answers.Count() == 1, r);
    return r;
  }));
}

TEST(PeerNameQuerierTest, AHostWhereNothingListensIsDoneWithoutTheWait) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    const std::vector<FakeHost> hosts = {{"127.0.0.3", Reply::Silent, Reply::Silent, {}, 1, 1}};
    FakeHosts fakes(hosts);
    NETNS_EXPECT(fakes.Ready(), r);
    // A timeout far longer than the test may take: only the refusals of
    // 127.0.0.10 (port unreachable for each query) can end its question;
    // the silent host listens and says nothing, and keeps waiting.
    auto created = PeerNameQuerier::Create(TestOptions(std::chrono::minutes(10)));
    if (!created.querier) return created.error->Message();
    Answers answers;
    NETNS_EXPECT(created.querier->Ask(inet_addr("127.0.0.3"), answers.Collector()), r);
    NETNS_EXPECT(created.querier->Ask(inet_addr("127.0.0.10"), answers.Collector()), r);
    NETNS_EXPECT(answers.WaitFor(1), r);
    auto got = answers.For("127.0.0.10");
    NETNS_EXPECT(
        got.size() == 1 && got[0].netbios.empty() && got[0].mdns.empty() && got[0].services.empty(),
        r);
    created.querier->Stop();
    NETNS_EXPECT(answers.Count() == 1, r);
    return r;
  }));
}

TEST(PeerNameQuerierTest, DoneMayAskAgain) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    FakeHosts fakes({{"127.0.0.2", Reply::Right, Reply::Right, {}, 0, 0}});
    NETNS_EXPECT(fakes.Ready(), r);
    auto created = PeerNameQuerier::Create(TestOptions(std::chrono::seconds(5)));
    if (!created.querier) return created.error->Message();
    PeerNameQuerier& querier = *created.querier;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;
    PeerNameQuerier::Done second = [&](uint32_t, const PeerNames& n) {
      std::lock_guard lock(mutex);
      names.push_back(n.netbios);
      changed.notify_all();
    };
    PeerNameQuerier::Done first = [&](uint32_t ip, const PeerNames& n) {
      {
        std::lock_guard lock(mutex);
        names.push_back(n.netbios);
      }
      querier.Ask(ip, second);
    };
    NETNS_EXPECT(querier.Ask(inet_addr("127.0.0.2"), first), r);
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return names.size() == 2; });
    NETNS_EXPECT((names == std::vector<std::string>{"HOST-2", "HOST-2"}), r);
    return r;
  }));
}

// A withdrawn question sends nothing more and never ends in done; the next
// question for the same host is a new one.
TEST(PeerNameQuerierTest, AWithdrawnQuestionEndsQuietly) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    FakeHosts fakes({{"127.0.0.3", Reply::Silent, Reply::Silent, {}, 1, 1}});
    NETNS_EXPECT(fakes.Ready(), r);
    auto created = PeerNameQuerier::Create(TestOptions(std::chrono::milliseconds(400)));
    if (!created.querier) return created.error->Message();
    Answers answers;
    NETNS_EXPECT(created.querier->Ask(inet_addr("127.0.0.3"), answers.Collector()), r);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first queries went
    created.querier->Withdraw(inet_addr("127.0.0.3"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past the resend and the end
    NETNS_EXPECT(answers.Count() == 0, r);
    NETNS_EXPECT(
        fakes.Queries(0, true) == 1 && fakes.Queries(0, false) == 1 && fakes.ServiceQueries(0) == 1,
        r);
    NETNS_EXPECT(created.querier->Ask(inet_addr("127.0.0.3"), answers.Collector()), r);
    NETNS_EXPECT(answers.WaitFor(1), r);
    NETNS_EXPECT(!created.querier->Ask(inet_addr("127.0.0.3"), nullptr), r);
    return r;
  }));
}

TEST(PeerNameQuerierTest, NoSocketIsAnErrorWithTheSystemsReason) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    // Use up every descriptor this child may have.
    rlimit limit{64, 64};
    NETNS_EXPECT(setrlimit(RLIMIT_NOFILE, &limit) == 0, r);
    std::vector<int> fds;
    for (int i = 0; i < 64; ++i) {
      int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      fds.push_back(fd);
    }
    auto created = PeerNameQuerier::Create();
    for (int fd : fds) close(fd);
    NETNS_EXPECT(!created.querier, r);
    NETNS_EXPECT(created.error && created.error->step == "socket" && created.error->err == EMFILE,
                 r);
    return r;
  }));
}

namespace {

// UDP datagrams with any source address, from a raw socket (root in the
// test's namespace): what a peer on a LAN can send.
class Forger {
 public:
  Forger() : fd_(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW)) {}
  ~Forger() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ready() const { return fd_ >= 0; }

  void Send(uint32_t from, uint16_t fromPort, uint32_t to, uint16_t toPort, const Bytes& payload) {
    Bytes packet(28);
    const std::size_t total = packet.size() + payload.size();
    packet[0] = 0x45;
    packet[2] = static_cast<uint8_t>(total >> 8);
    packet[3] = static_cast<uint8_t>(total);
    packet[8] = 64;  // TTL
    packet[9] = IPPROTO_UDP;
    std::memcpy(&packet[12], &from, 4);
    std::memcpy(&packet[16], &to, 4);
    const std::size_t udp = 8 + payload.size();
    const uint8_t header[8] = {static_cast<uint8_t>(fromPort >> 8),
                               static_cast<uint8_t>(fromPort),
                               static_cast<uint8_t>(toPort >> 8),
                               static_cast<uint8_t>(toPort),
                               static_cast<uint8_t>(udp >> 8),
                               static_cast<uint8_t>(udp),
                               0,
                               0};  // no UDP checksum
    std::memcpy(&packet[20], header, sizeof header);
    packet.insert(packet.end(), payload.begin(), payload.end());
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = to;
    sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }

 private:
  int fd_;
};

// A peer that answers its own queries honestly and, for each port it was
// asked from, forges answers from the victim's address and ports with every
// id: NetBIOS status "EVIL" and one mDNS packet that answers both the
// reverse and the service query, naming the victim "evil.local".
class Spoofer {
 public:
  Spoofer(const char* ip, const char* victim)
      : ip_(inet_addr(ip)),
        victim_(inet_addr(victim)),
        netbios_(BoundSocket(ip_, kNetbiosPort)),
        mdns_(BoundSocket(ip_, kMdnsPort)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~Spoofer() {
    stop_ = true;
    thread_.join();
    for (std::thread& flood : floods_) flood.join();
    close(netbios_);
    close(mdns_);
  }
  bool Ready() const { return netbios_ >= 0 && mdns_ >= 0 && forger_.Ready(); }
  // Ports flooded, each with every id for both protocols.
  int Flooded() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(flooded_.size());
  }

 private:
  void Serve() {
    pollfd fds[2] = {{netbios_, POLLIN, 0}, {mdns_, POLLIN, 0}};
    while (!stop_) {
      if (poll(fds, 2, 20) <= 0) continue;
      for (const pollfd& p : fds)
        if (p.revents & POLLIN) Answer(p.fd);
    }
  }

  void Answer(int fd) {
    uint8_t buffer[1500];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 12) return;
    const auto id = static_cast<uint16_t>(buffer[0] << 8 | buffer[1]);
    const PeerNames names = NamesOf("127.0.0.4");
    Bytes reply = fd == netbios_ ? zarvent::fakes::NodeStatusReply(id, {{names.netbios}})
                  : AsksForServices(buffer, static_cast<std::size_t>(n))
                      ? zarvent::fakes::ServiceListReply(id, WithLocal(names.services))
                      : zarvent::fakes::PtrReply(id, ip_, names.mdns);
    sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    {
      std::lock_guard lock(mutex_);
      if (!flooded_.insert(from.sin_port).second) return;
    }
    // Beside the answers: a flood in their way would make the peer's own
    // answers late on a slow machine.
    floods_.emplace_back(
        [this, to = from.sin_addr.s_addr, port = ntohs(from.sin_port)] { Flood(to, port); });
  }

  void Flood(uint32_t to, uint16_t port) {
    const zarvent::fakes::DnsRecord name{zarvent::fakes::EncodeName(ReverseName(victim_)), 12, 1,
                                         zarvent::fakes::EncodeName("evil.local")};
    const zarvent::fakes::DnsRecord service{zarvent::fakes::EncodeName(kServiceTypeList), 12, 1,
                                            zarvent::fakes::EncodeName("_ipp._tcp.local")};
    Bytes mdns =
        zarvent::fakes::DnsMessage(0, zarvent::fakes::kMdnsResponseFlags, {}, {name, service});
    Bytes netbios = zarvent::fakes::NodeStatusReply(0, {{"EVIL"}, {"EVIL", 0x20}});
    for (uint32_t id = 0; id <= 0xffff && !stop_; ++id) {
      for (Bytes* reply : {&mdns, &netbios}) {
        (*reply)[0] = static_cast<uint8_t>(id >> 8);
        (*reply)[1] = static_cast<uint8_t>(id);
      }
      forger_.Send(victim_, kMdnsPort, to, port, mdns);
      forger_.Send(victim_, kNetbiosPort, to, port, netbios);
      // Paced, so that the receiver's buffer takes every one of them.
      if (id % 128 == 127) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  uint32_t ip_, victim_;
  int netbios_, mdns_;
  Forger forger_;
  std::mutex mutex_;
  std::set<uint16_t> flooded_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> floods_;  // only the serving thread adds
};

}  // namespace

// A peer learns the port it was asked from and floods it with forged answers
// from another host's address and ports, every id: the other host, asked at
// the same time and silent, stays unnamed; the peer's own answers count.
TEST(PeerNameQuerierTest, AFloodFromAnotherHostsAddressNamesNobody) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    FakeHosts victim({{"127.0.0.3", Reply::Silent, Reply::Silent, {}, 2, 2}});
    Spoofer spoofer("127.0.0.4", "127.0.0.3");
    NETNS_EXPECT(victim.Ready() && spoofer.Ready(), r);
    // Long enough for the whole flood to arrive while the victim is asked.
    auto created = PeerNameQuerier::Create(TestOptions(std::chrono::milliseconds(2500)));
    if (!created.querier) return created.error->Message();
    Answers answers;
    NETNS_EXPECT(created.querier->Ask(inet_addr("127.0.0.3"), answers.Collector()), r);
    NETNS_EXPECT(created.querier->Ask(inet_addr("127.0.0.4"), answers.Collector()), r);
    NETNS_EXPECT(answers.WaitFor(2), r);
    created.querier->Stop();
    NETNS_EXPECT(spoofer.Flooded() >= 1, r);
    auto own = answers.For("127.0.0.4");
    NETNS_EXPECT(own.size() == 1 && own[0].netbios == "HOST-4" && own[0].mdns == "host-4.local" &&
                     own[0].services == NamesOf("127.0.0.4").services,
                 r);
    auto got = answers.For("127.0.0.3");
    if (got.size() != 1 || !got[0].netbios.empty() || !got[0].mdns.empty() ||
        !got[0].services.empty() || got[0].fileServer)
      r += "the victim was named: " + Describe(got) + "; ";
    return r;
  }));
}

namespace {

// Descriptors this process holds now (the one that reads them aside).
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;
}

}  // namespace

// More silent hosts than kMaxPeersInFlight at once: the querier never holds
// more sockets than that, asks them all, and every host is done.
TEST(PeerNameQuerierTest, SocketsInFlightStayWithinTheBound) {
  ExpectClean(RunInFreshNetns([] {
    std::string r;
    // Whatever goes to 10.9.0.0/16 vanishes without a word: nothing at the
    // veth's other end answers ARP.
    NETNS_EXPECT(
        zarvent::fakes::Shell("ip link add v0 type veth peer name v1 && ip addr add "
                              "10.9.0.1/16 dev v0 && ip link set v0 up && ip link set v1 up"),
        r);
    const int before = OpenDescriptors();
    auto created = PeerNameQuerier::Create(TestOptions(std::chrono::milliseconds(200)));
    if (!created.querier) return created.error->Message();
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread watch([&] {
      while (!done) {
        most = std::max(most.load(), OpenDescriptors());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    constexpr int kHosts = 2 * kMaxPeersInFlight + 88;
    Answers answers;
    for (int i = 0; i < kHosts; ++i)
      created.querier->Ask(htonl(0x0a090100u + static_cast<uint32_t>(i)), answers.Collector());
    const bool all = answers.WaitFor(kHosts);
    done = true;
    watch.join();
    created.querier->Stop();
    NETNS_EXPECT(all, r);
    // The thread's wake-up descriptor beside the hosts' sockets.
    if (most - before > kMaxPeersInFlight + 1)
      r += "held " + std::to_string(most - before) + " descriptors at once; ";
    // It does ask many at once, not one by one.
    NETNS_EXPECT(most - before > kMaxPeersInFlight / 2, r);
    for (const char* ip : {"10.9.1.0", "10.9.3.87"}) {
      auto got = answers.For(ip);
      NETNS_EXPECT(got.size() == 1 && got[0].netbios.empty() && got[0].mdns.empty(), r);
    }
    return r;
  }));
}

// Out of descriptors while asking: with room for a few sockets the hosts
// take turns and all are done; with room for none that is this machine's
// failure, and every host is done with nothing.
TEST(PeerNameQuerierTest, RunningOutOfDescriptorsWaitsOrFails) {
  struct Case {
    const char* what;
    int room;  // descriptors left once the querier runs
    bool fails;
  };
  for (const Case& c : {Case{"room for 20 sockets", 20, false}, Case{"no room", 0, true}}) {
    ExpectClean(RunInFreshNetns([&c] {
      std::string r = std::string(c.what) + ": ";
      const std::size_t clean = r.size();
      NETNS_EXPECT(zarvent::fakes::Shell("ip link add v0 type veth peer name v1 && ip addr add "
                                         "10.9.0.1/16 dev v0 && ip link set v0 up && ip link set "
                                         "v1 up"),
                   r);
      auto created = PeerNameQuerier::Create(TestOptions(std::chrono::milliseconds(100)));
      if (!created.querier) return created.error->Message();
      // The worker runs before descriptors run out: a sanitizer checks the
      // thread's start through a pipe of its own.
      Answers started;
      created.querier->Ask(htonl(0x0a09ff01u), started.Collector());
      NETNS_EXPECT(started.WaitFor(1), r);
      // Every descriptor up to a lowered limit taken, then room of them given back.
      const rlim_t limit = static_cast<rlim_t>(OpenDescriptors() + c.room + 16);
      rlimit lowered{limit, limit};
      NETNS_EXPECT(setrlimit(RLIMIT_NOFILE, &lowered) == 0, r);
      std::vector<int> fillers;
      for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
      for (int i = 0; i < c.room && !fillers.empty(); ++i) {
        close(fillers.back());
        fillers.pop_back();
      }
      constexpr int kHosts = 100;
      Answers answers;
      // A querier that has failed takes no more hosts: those are done at once.
      int taken = 0;
      for (int i = 0; i < kHosts; ++i)
        taken += created.querier->Ask(htonl(0x0a090100u + static_cast<uint32_t>(i)),
                                      answers.Collector());
      NETNS_EXPECT(answers.WaitFor(static_cast<std::size_t>(taken)), r);
      if (!c.fails) NETNS_EXPECT(taken == kHosts, r);
      const auto error = created.querier->Error();
      if (c.fails)
        NETNS_EXPECT(error && error->step == "socket" && error->err == EMFILE, r);
      else
        NETNS_EXPECT(!error, r);
      created.querier->Stop();
      for (int fd : fillers) close(fd);
      return r.size() == clean ? std::string() : r;
    }));
  }
}
