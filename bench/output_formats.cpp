// The scripts' outputs of a flat /16: the CSV and the JSON of 65536 hosts,
// five rounds, medians in milliseconds, and a checksum of the bytes so that
// two builds can be compared side by side.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ResultFormat.h"

using namespace zarvent::cli;

namespace {

// Every field follows from i alone, so each run builds the same rows and checksums from two builds
// can be compared.
std::vector<HostRow> FlatSixteen() {
  std::vector<HostRow> rows;
  rows.reserve(65536);
  for (int i = 0; i < 65536; ++i) {
    HostRow row;
    row.address = "10.77." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    // Remainders by 3 and by 2 mix all four cases: host 0 is present without answering, host 1
    // answers without being present, host 2 does both, host 3 neither.
    row.answered = i % 3 != 0;
    row.state = row.answered ? "连接成功" : "网络断开";
    row.present = i % 2 == 0;
    if (row.present) {
      row.name = "host-" + std::to_string(i) + ".home.arpa";
      row.nameSource = "resolver";
      row.mac = "00-1A-2B-3C-" + std::to_string(10 + i % 90) + "-5E";
      row.macs = {row.mac};
      row.vendor = "Synology Incorporated";
      row.kind = "server";
      row.services = {"_smb._tcp", "_adisk._tcp"};
      row.firstSeen = row.lastSeen = "2026-12-16T07:40:00Z";
    }
    if (row.answered) row.rttMs = 0.25 + i % 7;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Multiplying after each XOR makes the order of the bytes count; unsigned overflow simply wraps.
unsigned long Checksum(const std::string& text) {
  unsigned long sum = 1469598103934665603ul;
  for (unsigned char c : text) sum = (sum ^ c) * 1099511628211ul;
  return sum;
}

template <typename Make>
void Measure(const char* what, Make make) {
  std::vector<double> ms;
  std::string text;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    text = make();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  // Once sorted, index 2 is the median of the five rounds; it must change along with the round
  // count. Size and checksum come from the last round's text.
  std::sort(ms.begin(), ms.end());
  std::printf("%-5s %8.1f ms  %9zu bytes  checksum %016lx\n", what, ms[2], text.size(),
              Checksum(text));
}

}  // namespace

int main() {
  const std::vector<HostRow> rows = FlatSixteen();
  Measure("csv", [&] { return ResultsCsv(rows); });
  // 43690 is the number of rows that answered: 65536 less the 21846 multiples of 3, counting 0.
  Measure("json", [&] { return ResultsJson(rows, {43690, 65536}); });
}
