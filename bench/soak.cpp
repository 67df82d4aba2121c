// Scans one range many times in one process, through the engine as the window
// drives it, and prints open descriptors and resident memory before and after:
// neither may grow with the number of scans.
#include <dirent.h>
#include <malloc.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "EchoSweeper.h"
#include "HostLookup.h"
#include "IcmpChannel.h"
#include "RangeValidation.h"
#include "ScanSession.h"

namespace {

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n - 3;  // ".", ".." and the one opendir holds
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zarvent;
  if (argc < 5) {
    std::fprintf(stderr, "usage: soak PREFIX FIRST LAST ROUNDS [TIMEOUT_MS]\n");
    return 2;
  }
  mallopt(M_ARENA_MAX, 2);  // as the programs do
  int rounds = std::atoi(argv[4]);
  int timeout = argc > 5 ? std::atoi(argv[5]) : 1;
  auto range = scan::ValidateRange(argv[1], argv[2], argv[3]);
  if (auto* error = std::get_if<scan::RangeError>(&range)) {
    std::fprintf(stderr, "range refused (check %d)\n", static_cast<int>(error->problem));
    return 2;
  }
  auto opened = probe::IcmpChannel::Open();
  if (auto* error = std::get_if<probe::SystemError>(&opened)) {
    std::fprintf(stderr, "%s\n", error->Message().c_str());
    return 3;
  }
  probe::EchoSweeper sweeper(*std::get<std::unique_ptr<probe::IcmpChannel>>(opened));
  const auto targets = scan::RangeTargets(std::get<scan::ScanRange>(range));
  scan::ScanObserver quiet;
  scan::ResultStore store;
  auto scanOnce = [&] {
    store.Reset();
    scan::ScanSession session(store, quiet, {targets, {56, timeout, 64, 0}},
                              {&sweeper, probe::LookupHostName, probe::GetMacAddress});
    session.Start();
    // As an event loop would: wait on the ready descriptor, then deliver.
    pollfd fd{session.ReadyFd(), POLLIN, 0};
    while (!session.Deliver()) poll(&fd, 1, 1000);
  };
  // Idle name-lookup threads end on their own a little after a scan; let them
  // go before counting, so that only what stays is counted.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
  // Warm-up: the resolver, the caches and the allocator's per-thread arenas
  // find their size in the first scans.
  int warmUp = std::max(1, rounds / 10);
  for (int i = 0; i < warmUp; ++i) scanOnce();
  settle();
  int fdStart = OpenDescriptors();
  long rssStart = ResidentKiB();
  int answered = store.SuccessCount();
  for (int i = warmUp; i < rounds; ++i) {
    scanOnce();
    if (store.SuccessCount() != answered)
      std::fprintf(stderr, "round %d: %d answered, first round %d\n", i, store.SuccessCount(),
                   answered);
  }
  settle();
  int fdEnd = OpenDescriptors();
  long rssEnd = ResidentKiB();
  std::printf("rounds %d (counted after %d), answering hosts %d\n", rounds, warmUp, answered);
  std::printf("open descriptors: start %d, end %d\n", fdStart, fdEnd);
  std::printf("resident memory: start %ld KiB, end %ld KiB\n", rssStart, rssEnd);
  return fdEnd > fdStart ? 1 : 0;
}
