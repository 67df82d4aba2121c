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
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace zarvent::probe {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting helper looks again.
constexpr int kLookAgainMs = 100;
constexpr int kDiagWaitMs = 2000;
constexpr int kMaxDiagDatagrams = 65536;

// The owner of every bound abstract Unix socket name of this network
// namespace that starts with prefix, from the kernel; nothing when it cannot
// be asked.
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
      if (name && owner && name->compare(0, prefix.size(), prefix) == 0) owners[*name] = *owner;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string UserSweepTurn::SlotName(int slot) const {
  return prefix_ + "/" + std::to_string(user_) + "/" + std::to_string(slot);
}

// A stream socket bound to the slot's name and never listening: nobody can
// connect to it or send it anything.
bool UserSweepTurn::Bind(int slot) {
  OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  const std::string name = SlotName(slot);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd.fd(), reinterpret_cast<sockaddr*>(&address), length) != 0) return false;
  held_ = std::move(fd);
  slot_ = slot;
  return true;
}

UserSweepTurn::Outcome UserSweepTurn::Take(int watchFd, std::chrono::milliseconds notice,
                                           const std::function<void()>& onLongWait) {
  const Clock::time_point start = Clock::now();
  bool told = false;
  for (;;) {
    const auto owners = AbstractNameOwners(prefix_ + "/" + std::to_string(user_) + "/");
    // Names taken by the same user (or by someone unknown, when the kernel
    // cannot say) before ours make us wait; those after ours wait for us,
    // so that two helpers never wait for each other.
    bool wait = false;
    for (int slot = 0; slot < kSlots && !wait; ++slot) {
      if (slot == slot_) continue;
      std::optional<uid_t> owner;
      bool taken = false;
      if (owners) {
        auto it = owners->find(SlotName(slot));
        taken = it != owners->end();
        if (taken) owner = it->second;
      }
      if (slot_ < 0 && !taken) {
        if (Bind(slot)) continue;
        taken = errno == EADDRINUSE;
        // Out of descriptors or memory, no wait frees a name: say so.
        if (!taken && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
          error_ = errno;
          return Outcome::kFailed;
        }
        if (!taken) continue;
      }
      if (!taken) continue;
      const bool ours = !owner || *owner == user_;
      if (ours && (slot_ < 0 || slot > slot_)) wait = true;
    }
    if (slot_ >= 0 && !wait) return Outcome::kHeld;
    // Waiting for the user's earlier sweep, or every name is another user's.
    if (!told && Clock::now() - start >= notice) {
      told = true;
      if (onLongWait) onLongWait();
    }
    pollfd watch{watchFd, POLLIN | POLLRDHUP, 0};
    int ready = poll(&watch, 1, kLookAgainMs);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return Outcome::kInterrupted;
  }
}

}  // namespace zarvent::probe
