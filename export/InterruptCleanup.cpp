#include "InterruptCleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace zarvent::exporting {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSlots = 16;

// A slot's word is its generation times four plus its state. The handler may
// run on any thread while another fills or frees a slot: it copies an armed
// slot and uses the copy only if the word has not changed meanwhile.
enum : std::uint64_t { kFree = 0, kFilling = 1, kArmed = 2, kStateBits = 3 };

struct Slot {
  std::atomic<std::uint64_t> word{0};
  int folder = AT_FDCWD;
  InterruptCleanup::Kind kind = InterruptCleanup::Kind::File;
  char name[PATH_MAX] = {};
};

Slot slots[kSlots];
std::atomic<bool> cleaning{false};

// Files a library put into a scratch folder; removing entries while reading
// may skip some, so the folder is read again until a pass removes nothing.
void EmptyFolder(int folder) {
  alignas(dirent64) char buffer[4096];
  for (int pass = 0; pass < 8; ++pass) {
    bool removed = false;
    if (::lseek(folder, 0, SEEK_SET) != 0) return;
    for (ssize_t n; (n = ::getdents64(folder, buffer, sizeof buffer)) > 0;) {
      for (ssize_t offset = 0; offset < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
        offset += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (::unlinkat(folder, name, 0) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}

void Remove(int folder, const char* name, InterruptCleanup::Kind kind) {
  if (kind == InterruptCleanup::Kind::File) {
    ::unlinkat(folder, name, 0);
    return;
  }
  const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    EmptyFolder(fd);
    ::close(fd);
  }
  ::unlinkat(folder, name, AT_REMOVEDIR);
}

extern "C" void OnInterrupt(int signal) {
  const int savedErrno = errno;
  // A second signal on another thread leaves the work to the first, which
  // ends the program.
  if (!cleaning.exchange(true)) {
    for (Slot& slot : slots) {
      const std::uint64_t word = slot.word.load(std::memory_order_acquire);
      if ((word & kStateBits) != kArmed) continue;
      char name[PATH_MAX];
      std::memcpy(name, slot.name, sizeof name);
      const int folder = slot.folder;
      const InterruptCleanup::Kind kind = slot.kind;
      std::atomic_thread_fence(std::memory_order_acquire);
      if (slot.word.load(std::memory_order_relaxed) != word) continue;
      name[PATH_MAX - 1] = '\0';
      Remove(folder, name, kind);
    }
    // The signal stays blocked while its handler runs: raised again now, it
    // takes its default action as the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
  }
  errno = savedErrno;
}

// Looked at on every registration rather than once, so that a signal the
// program gives back its default action later is covered again.
void InstallHandler() {
  struct sigaction ours {};
  ours.sa_handler = OnInterrupt;
  sigemptyset(&ours.sa_mask);
  for (int signal : kSignals) sigaddset(&ours.sa_mask, signal);
  ours.sa_flags = SA_RESTART;
  for (int signal : kSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
      ::sigaction(signal, &ours, nullptr);
  }
}

}  // namespace

InterruptCleanup::InterruptCleanup(int folder, const std::string& name, Kind kind) {
  if (name.empty() || name.size() >= PATH_MAX) return;
  InstallHandler();
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = slots[i];
    std::uint64_t word = slot.word.load(std::memory_order_relaxed);
    if ((word & kStateBits) != kFree) continue;
    const std::uint64_t generation = (word >> 2) + 1;
    if (!slot.word.compare_exchange_strong(word, generation << 2 | kFilling,
                                           std::memory_order_acquire))
      continue;
    slot.folder = folder;
    slot.kind = kind;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.word.store(generation << 2 | kArmed, std::memory_order_release);
    slot_ = i;
    return;
  }
}

InterruptCleanup::~InterruptCleanup() {
  if (slot_ == kNone) return;
  Slot& slot = slots[slot_];
  slot.word.store(slot.word.load(std::memory_order_relaxed) & ~std::uint64_t{kStateBits},
                  std::memory_order_release);
}

}  // namespace zarvent::exporting
