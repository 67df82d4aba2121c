// Entry texts with any names: no crash on any text, and entries joined from
// hosts as the scan joins them must come back as they were.
#include <cstdlib>
#include <string>

#include "EntrySplit.h"

using zarvent::views::HostEntry;
using zarvent::views::SplitEntries;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);

  // 1. Any text, even one the store never makes: no crash, nothing invented.
  std::size_t kept = 0;
  for (const HostEntry& e : SplitEntries(raw))
    kept += e.address.size() + e.name.size() + e.mac.size();
  if (kept > raw.size()) std::abort();

  // 2. Names taken from the input between NUL bytes, joined as the scan joins
  // them. A name that itself holds "," + an address of the scan + "|" reads
  // exactly like the start of the next entry; no split can tell, so those are
  // left to the first check.
  std::vector<HostEntry> hosts;
  std::size_t start = 0;
  int host = 1;
  while (start <= raw.size() && hosts.size() < 32) {
    std::size_t end = raw.find('\0', start);
    std::string name(
        raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (name.find(",10.1.2.") != std::string::npos) return 0;
    hosts.push_back(
        {"10.1.2." + std::to_string(host++), name, host % 2 ? "无" : "02-00-00-00-00-0A"});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string joined;
  for (const HostEntry& h : hosts) joined += "," + h.address + "|" + h.name + "|" + h.mac;
  if (SplitEntries(joined) != hosts) std::abort();
  return 0;
}
