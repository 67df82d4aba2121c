#include "UserSweepTurn.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace zarvent::probe {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting helper looks again.
constexpr int kLookAgainMs = 100;
constexpr int kDiagWaitMs = 2000;
constexpr int kMaxDiagDatagrams = 65536;
// Looks again for a holder the kernel's list missed, at most: a list missing
// the same name this often is made to (by another user's churn), and waiting
// for it would let that user hold the sweep back.
constexpr int kMaxUnseenLooks = 10;

// The owner of every bound abstract Unix socket name of this network
// namespace that starts with prefix, from the kernel; nothing when it cannot
// be asked or does not say who holds one of them.
std::optional<std::map<std::string, uid_t>> AbstractNameOwners(const std::string& prefix) {
  OwnedFd fd(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd.valid()) return std::nullopt;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.header.nlmsg_seq = 1;
  ask.request.sdiag_family = AF_UNIX;
  ask.request.udiag_states = ~0u;
  ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd.fd(), &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof ask))
    return std::nullopt;
  std::map<std::string, uid_t> owners;
  alignas(nlmsghdr) static thread_local char buffer[32768];
  for (int datagrams = 0; datagrams < kMaxDiagDatagrams; ++datagrams) {
    pollfd wait{fd.fd(), POLLIN, 0};
    if (poll(&wait, 1, kDiagWaitMs) <= 0) return std::nullopt;
    ssize_t size = recv(fd.fd(), buffer, sizeof buffer, 0);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) return std::nullopt;
    int left = static_cast<int>(size);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left);
         h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_seq != 1) continue;
      if (h->nlmsg_type == NLMSG_DONE) return owners;
      if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
        continue;
      auto* message = static_cast<unix_diag_msg*>(NLMSG_DATA(h));
      int attributesLeft = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *message));
      std::optional<std::string> name;
      std::optional<uid_t> owner;
      for (auto* a = reinterpret_cast<rtattr*>(message + 1); RTA_OK(a, attributesLeft);
           a = RTA_NEXT(a, attributesLeft)) {
        const auto* data = static_cast<const char*>(RTA_DATA(a));
        const std::size_t length = RTA_PAYLOAD(a);
        // An abstract name starts with a NUL; a path name is of no interest.
        if (a->rta_type == UNIX_DIAG_NAME && length > 1 && data[0] == '\0')
          name.emplace(data + 1, length - 1);
        if (a->rta_type == UNIX_DIAG_UID && length == sizeof(uint32_t)) {
          uint32_t uid;
          std::memcpy(&uid, data, sizeof uid);
          owner = uid;
        }
      }
      if (!name || name->compare(0, prefix.size(), prefix) != 0) continue;
      // A kernel that gives no owners cannot tell the user's names from others'.
      if (!owner) return std::nullopt;
      owners[*name] = *owner;
    }
  }
  return std::nullopt;
}

// The number a name under prefix stands for: plain decimal, as SlotName
// writes it, and short enough that counting on from it cannot overflow.
std::optional<std::uint64_t> NumberOf(const std::string& name, const std::string& prefix) {
  const std::string_view digits = std::string_view(name).substr(prefix.size());
  if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1))
    return std::nullopt;
  std::uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

// The holders of the numbered names under prefix: the user's own, and every
// number anyone holds.
struct Holders {
  std::set<std::uint64_t> users;
  std::set<std::uint64_t> taken;
};

Holders HoldersOf(const std::map<std::string, uid_t>& owners, const std::string& prefix,
                  uid_t user) {
  Holders holders;
  for (const auto& [name, owner] : owners) {
    const auto number = NumberOf(name, prefix);
    if (!number) continue;
    holders.taken.insert(*number);
    if (owner == user) holders.users.insert(*number);
  }
  return holders;
}

// Above every number the user holds, so that a later helper goes after
// every earlier one; past the numbers others hold, each skipped at most once.
std::uint64_t NextNumber(const Holders& holders) {
  std::uint64_t number = holders.users.empty() ? 0 : *holders.users.rbegin() + 1;
  while (holders.taken.count(number)) ++number;
  return number;
}

// A stream socket bound to the abstract name and never listening: nobody
// can connect to it or send it anything. Invalid, with errno, when not bound.
OwnedFd BindAbstract(const std::string& name) {
  OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fd;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return OwnedFd();
  }
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd.fd(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
    // bind's errno, not close's.
    const int error = errno;
    fd.reset();
    errno = error;
  }
  return fd;
}

}  // namespace

std::string UserSweepTurn::SlotName(std::uint64_t number) const {
  return prefix_ + "/" + std::to_string(user_) + "/" + std::to_string(number);
}

namespace {
// Out of descriptors or memory: no wait frees a name, so the turn fails.
bool OutOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}
}  // namespace

bool UserSweepTurn::Bind(std::uint64_t number) {
  OwnedFd fd = BindAbstract(SlotName(number));
  if (!fd.valid()) return false;
  held_ = std::move(fd);
  number_ = number;
  return true;
}

// A list taken while names come and go can miss one: each number below ours
// that it did not show is bound for a moment to see that nobody holds it.
bool UserSweepTurn::UnseenBelow(const std::set<std::uint64_t>& shown) const {
  for (std::uint64_t number = 0; number < number_; ++number) {
    if (shown.count(number)) continue;
    if (!BindAbstract(SlotName(number)).valid() && errno == EADDRINUSE) return true;
  }
  return false;
}

UserSweepTurn::Outcome UserSweepTurn::Take(int watchFd, std::chrono::milliseconds notice,
                                           std::chrono::milliseconds deadline,
                                           const std::function<void()>& onLongWait) {
  const Clock::time_point start = Clock::now();
  const std::string userPrefix = prefix_ + "/" + std::to_string(user_) + "/";
  bool told = false;
  // Numbers found taken though the kernel's list did not show them.
  std::set<std::uint64_t> refused;
  int unseenLooks = 0;
  for (;;) {
    errno = 0;
    const auto owners = AbstractNameOwners(userPrefix);
    if (!owners) {
      if (OutOfResources(errno)) {
        error_ = errno;
        return Outcome::kFailed;
      }
      return Outcome::kHeld;
    }
    const Holders holders = HoldersOf(*owners, userPrefix, user_);
    if (!held_.valid()) {
      Holders choice = holders;
      choice.taken.insert(refused.begin(), refused.end());
      const std::uint64_t number = NextNumber(choice);
      // Taken since the kernel was asked (by the user's other helper, most
      // likely): ask again, and go above it.
      if (!Bind(number)) {
        if (errno == EADDRINUSE) {
          refused.insert(number);
          continue;
        }
        // Out of descriptors or memory, no wait frees a name: say so.
        if (OutOfResources(errno)) {
          error_ = errno;
          return Outcome::kFailed;
        }
        return Outcome::kHeld;
      }
    }
    // Only the user's names below ours make us wait (and one below that the
    // kernel's list missed, as its holder cannot be told); those above wait
    // for us, so that two helpers never wait for each other.
    const bool earlier = !holders.users.empty() && *holders.users.begin() < number_;
    if (!earlier && (unseenLooks >= kMaxUnseenLooks || !UnseenBelow(holders.taken)))
      return Outcome::kHeld;
    if (!earlier) ++unseenLooks;
    const auto waited = Clock::now() - start;
    if (waited >= deadline) {
      held_.reset();
      return Outcome::kTimedOut;
    }
    if (!told && waited >= notice) {
      told = true;
      if (onLongWait) onLongWait();
    }
    pollfd watch{watchFd, POLLIN | POLLRDHUP, 0};
    int ready = poll(&watch, 1, kLookAgainMs);
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      held_.reset();
      return Outcome::kInterrupted;
    }
  }
}

}  // namespace zarvent::probe
