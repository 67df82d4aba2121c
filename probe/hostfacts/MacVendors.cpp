/*
 * Maps a MAC address to a vendor name through three sorted prefix tables that share one string of
 * names. The first lookup or count triggers a single load, which reads, sorts and deduplicates
 * each table. After that the tables and the names are only read, so lookups need no lock beyond
 * the once flag.
 */
#include "MacVendors.h"

#include "HostLookup.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <unordered_map>

#include "VendorCsv.h"

namespace zarvent::probe {
namespace {

// The registry's largest file is about 3 MB.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024 * 1024;

}  // namespace

MacVendors::MacVendors(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}

void MacVendors::Load() {
  std::call_once(loaded_, [this] { LoadFiles(); });
}

void MacVendors::LoadFiles() {
  try {
    // Name -> offset in the pool, while reading only.
    std::unordered_map<std::string, uint32_t> pooled;
    // VendorOf searches the tables in index order, so the 36-bit one must stay first for the
    // longest prefix to win.
    ReadTable("oui36.csv", 36, tables_[0], pooled);
    ReadTable("mam.csv", 28, tables_[1], pooled);
    ReadTable("oui.csv", 24, tables_[2], pooled);
    names_.shrink_to_fit();
  } catch (...) {
    // Out of memory while reading: no vendors rather than a failed scan.
    for (Table& t : tables_) std::vector<Entry>().swap(t.entries);
    // Entries hold offsets into names_, so both are dropped together. As the exception ends here,
    // call_once counts the load as done and does not repeat it.
    std::string().swap(names_);
  }
}

void MacVendors::ReadTable(const std::string& fileName, int bits, Table& table,
                           std::unordered_map<std::string, uint32_t>& pooled) {
  table.bits = bits;
  for (const std::filesystem::path& folder : folders_) {
    ReadFile(folder / fileName, table, pooled);
    if (!table.entries.empty()) break;
  }
  // The registry lists a few prefixes twice; the first row stands.
  std::stable_sort(table.entries.begin(), table.entries.end(),
                   [](const Entry& a, const Entry& b) { return a.prefix < b.prefix; });
  // unique keeps the first entry of each run, which is the first row read only because the sort
  // before it is stable.
  auto end = std::unique(table.entries.begin(), table.entries.end(),
                         [](const Entry& a, const Entry& b) { return a.prefix == b.prefix; });
  table.entries.erase(end, table.entries.end());
  table.entries.shrink_to_fit();
}

void MacVendors::ReadFile(const std::filesystem::path& path, Table& table,
                          std::unordered_map<std::string, uint32_t>& pooled) {
  // A regular file of sane size: a device or a pipe put in its place could
  // be read forever.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return;
  auto size = std::filesystem::file_size(path, error);
  if (error || size > kMaxFileBytes) return;
  std::ifstream file(path, std::ios::binary);
  if (!file) return;
  ForEachVendorRow(file, table.bits / 4, [&](uint64_t prefix, std::string_view name) {
    // Offsets are 32 bits wide; a row that could push the pool past that is skipped.
    if (names_.size() + name.size() > std::numeric_limits<uint32_t>::max()) return;
    // The size is taken before the name is appended, so it is the offset where a new name will
    // start.
    auto [at, added] = pooled.try_emplace(std::string(name), static_cast<uint32_t>(names_.size()));
    if (added) names_ += name;
    table.entries.push_back({prefix, at->second, static_cast<uint32_t>(name.size())});
  });
}

std::string MacVendors::VendorOf(const MacAddress& mac) {
  Load();
  uint64_t address = 0;
  for (uint8_t b : mac) address = address << 8 | b;
  for (const Table& table : tables_) {
    // For 00-1A-2B-3C-4D-5E the 36-bit table is searched for 0x001A2B3C4, then 28 bits for
    // 0x001A2B3, then 24 bits for 0x001A2B.
    uint64_t prefix = address >> (48 - table.bits);
    auto it = std::lower_bound(table.entries.begin(), table.entries.end(), prefix,
                               [](const Entry& e, uint64_t p) { return e.prefix < p; });
    if (it != table.entries.end() && it->prefix == prefix)
      return names_.substr(it->nameOffset, it->nameLength);
  }
  return "";
}

std::size_t MacVendors::Size() {
  Load();
  std::size_t n = 0;
  for (const Table& t : tables_) n += t.entries.size();
  return n;
}

}  // namespace zarvent::probe
