// The device inventory at scale: recording and judging one /24 scan against
// an inventory as full as it gets (65 536 devices; target: under 50 ms),
// and opening it.
// Prints medians of several rounds; no assertion.
//
//   zarvent-inventory-bench [ROUNDS]          in a temporary folder
//   zarvent-inventory-bench --fill PATH [N]   only make an inventory of N
//                                             devices at PATH (bench/inventory.sh)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DeviceInventory.h"

namespace {

using namespace zarvent;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 65536;  // the inventory's bound (InventoryBounds.h)
constexpr std::int64_t kStart = 1797000000;

probe::MacAddress MacOf(std::uint32_t id, std::uint8_t kind = 0x00) {
  return {kind,
          0x1b,
          static_cast<std::uint8_t>(id >> 24),
          static_cast<std::uint8_t>(id >> 16),
          static_cast<std::uint8_t>(id >> 8),
          static_cast<std::uint8_t>(id)};
}

// Device i was last seen at 10.B.C.D, its number's bytes.
probe::Ipv4Address AddressOf(std::uint32_t i) { return {0x0A000000u | (i & 0xFFFFFFu)}; }

// A record as the scan gives it: the text and the number.
scan::ResultRecord Silent(probe::Ipv4Address ip) {
  scan::ResultRecord record;
  record.address = probe::DottedDecimal(ip);
  record.ip = ip;
  return record;
}

scan::ResultRecord Present(probe::Ipv4Address ip, const probe::MacAddress& mac) {
  scan::ResultRecord record = Silent(ip);
  const std::string& address = record.address;
  record.presence = scan::Presence::Answered;
  record.rttMs = 0.4;
  record.name = "host-" + address;
  record.nameSource = scan::NameSource::Resolver;
  record.macs.push_back({mac, "Intel Corporate"});
  return record;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Fill(inventory::DeviceInventory& inventory, int devices) {
  std::vector<scan::ResultRecord> batch;
  for (int i = 0; i < devices; ++i) {
    batch.push_back(Present(AddressOf(static_cast<std::uint32_t>(i)), MacOf(i)));
    // Under the bound of new devices a scan records.
    if (batch.size() == 1000 || i + 1 == devices) {
      inventory.Record(batch, kStart);
      batch.clear();
    }
  }
}

// 10.0.5.1-254 as a scan finds it: most devices where they were, every 10th
// address silent (its device gone), every 25th a device never seen before,
// every 20th one that moved here from elsewhere.
std::vector<scan::ResultRecord> OneScan(int round) {
  std::vector<scan::ResultRecord> records;
  for (std::uint32_t k = 1; k <= 254; ++k) {
    const probe::Ipv4Address address{0x0A000500u | k};
    if (k % 10 == 0) {
      records.push_back(Silent(address));
    } else if (k % 25 == 1) {
      records.push_back(Present(address, MacOf(static_cast<std::uint32_t>(round) << 8 | k, 0x02)));
    } else if (k % 20 == 3) {
      records.push_back(Present(address, MacOf(50000 + k)));
    } else {
      records.push_back(Present(address, MacOf(0x500 + k)));
    }
    records.back().index = static_cast<int>(k);
  }
  return records;
}

struct Figures {
  std::vector<double> ms;
  void Add(double v) { ms.push_back(v); }
  double Median() {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
  double Min() { return *std::min_element(ms.begin(), ms.end()); }
  double Max() { return *std::max_element(ms.begin(), ms.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--fill") {
    inventory::DeviceInventory inventory(argv[2]);
    Fill(inventory, argc >= 4 ? std::atoi(argv[3]) : kDevices);
    std::printf("%zu devices in %s\n", inventory.Devices().size(), argv[2]);
    return 0;
  }
  const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 15;
  std::string folder =
      (std::filesystem::temp_directory_path() / "zarvent-inv-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  const std::string base = folder + "/base/devices.db";
  const std::string path = folder + "/zarvent/devices.db";

  const auto fillStart = Clock::now();
  {
    inventory::DeviceInventory inventory(base);
    Fill(inventory, kDevices);
  }
  const double fillMs = Ms(Clock::now() - fillStart);

  Figures open, judge, record, total;
  int news = 0, moved = 0, gone = 0;
  for (int round = 1; round <= rounds; ++round) {
    // Every round against the same inventory, as a copy: the same changes.
    std::filesystem::create_directories(folder + "/zarvent");
    std::filesystem::copy_file(base, path, std::filesystem::copy_options::overwrite_existing);
    const std::vector<scan::ResultRecord> records = OneScan(round);
    const auto t0 = Clock::now();
    inventory::DeviceInventory inventory(path);
    const auto t1 = Clock::now();
    const inventory::ScanChanges judged = inventory.Judge(records, kStart + round * 600);
    const auto t2 = Clock::now();
    const inventory::ScanChanges changes = inventory.Record(records, kStart + round * 600);
    const auto t3 = Clock::now();
    open.Add(Ms(t1 - t0));
    judge.Add(Ms(t2 - t1));
    record.Add(Ms(t3 - t2));
    total.Add(Ms(t1 - t0) + Ms(t3 - t2));
    news = changes.NewCount();
    moved = changes.MovedCount();
    gone = changes.GoneCount();
    if (judged.NewCount() != news) std::fprintf(stderr, "judge and record disagree\n");
  }
  const auto size = std::filesystem::file_size(base);
  std::filesystem::remove_all(folder);

  std::printf("inventory: %d devices, file %.1f MB, made in %.0f ms\n", kDevices, size / 1e6,
              fillMs);
  std::printf("one /24 scan (254 records: %d new, %d moved, %d gone), %d rounds:\n", news, moved,
              gone, rounds);
  std::printf("  %-28s %9s %8s %8s\n", "", "median ms", "min", "max");
  std::printf("  %-28s %9.2f %8.2f %8.2f\n", "open", open.Median(), open.Min(), open.Max());
  std::printf("  %-28s %9.2f %8.2f %8.2f\n", "judge only (read)", judge.Median(), judge.Min(),
              judge.Max());
  std::printf("  %-28s %9.2f %8.2f %8.2f\n", "record (judge + write)", record.Median(),
              record.Min(), record.Max());
  const double median = total.Median();
  std::printf("  %-28s %9.2f %8.2f %8.2f\n", "open + record", median, total.Min(), total.Max());
  std::printf("target: open + record under 50 ms: %s\n", median < 50 ? "met" : "MISSED");
  return 0;
}
