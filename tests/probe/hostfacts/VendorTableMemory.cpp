// Prints what the vendor table costs: peak resident memory of this process
// before and after loading the registry, and the time a lookup takes. Run
// under /usr/bin/time -v for the kernel's own figure.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "MacVendors.h"

namespace {

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  using zarvent::probe::kRefreshedIeeeDataFolder, zarvent::probe::kShippedIeeeDataFolder;
  std::vector<std::filesystem::path> folders{kRefreshedIeeeDataFolder, kShippedIeeeDataFolder};
  if (argc > 1) folders = {argv[1]};
  long before = PeakKiB();
  zarvent::probe::MacVendors vendors(folders);
  auto start = std::chrono::steady_clock::now();
  vendors.Load();
  auto loaded = std::chrono::steady_clock::now();
  std::size_t found = 0;
  constexpr int kLookups = 1'000'000;
  for (int i = 0; i < kLookups; ++i) {
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
    found +=
        !vendors.VendorOf({uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x), 0, 1})
             .empty();
  }
  auto done = std::chrono::steady_clock::now();
  using ms = std::chrono::duration<double, std::milli>;
  std::printf("prefixes: %zu\n", vendors.Size());
  std::printf("load: %.1f ms\n", ms(loaded - start).count());
  std::printf("lookup: %.0f ns each (%zu of %d known)\n",
              ms(done - loaded).count() * 1e6 / kLookups, found, kLookups);
  std::printf("peak RSS: %ld KiB before, %ld KiB after loading\n", before, PeakKiB());
  return 0;
}
