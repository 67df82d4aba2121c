#pragma once
// The maker of a network card from the first bits of its MAC address, as the
// IEEE registers them: MA-L (24 bits), MA-M (28 bits) and MA-S (36 bits) from
// the CSV files of Debian's ieee-data. The longest registered prefix wins, so
// a small block inside a large one names its own holder.
//
// update-ieee-data writes fresh lists to /var/lib/ieee-data; the package
// ships the registry of its release in /usr/share/ieee-data. Each file is
// read from the first folder where it has rows, so a refreshed list wins and
// a missing or empty one (a failed update leaves an empty file) falls back
// to the shipped one.
#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MacAddress.h"

namespace zarvent::probe {

inline constexpr char kRefreshedIeeeDataFolder[] = "/var/lib/ieee-data";
inline constexpr char kShippedIeeeDataFolder[] = "/usr/share/ieee-data";

class MacVendors {
 public:
  // Reads oui.csv, mam.csv and oui36.csv, each from the first of folders
  // where it has rows, not before they are needed.
  explicit MacVendors(std::vector<std::filesystem::path> folders = {kRefreshedIeeeDataFolder,
                                                                    kShippedIeeeDataFolder});
  explicit MacVendors(std::filesystem::path folder)
      : MacVendors(std::vector<std::filesystem::path>{std::move(folder)}) {}

  // Reads the files, once; later and concurrent calls wait for that one.
  // Callers may run it on a background thread ahead of the first lookup.
  // Missing or damaged files only mean fewer vendors.
  void Load();

  // The registered organisation name, or "" when the prefix is not known.
  // Loads first when that has not happened yet. Thread-safe.
  std::string VendorOf(const MacAddress& mac);

  // How many prefixes were read; loads first like VendorOf.
  std::size_t Size();

 private:
  struct Entry {
    uint64_t prefix;
    uint32_t nameOffset;
    uint32_t nameLength;
  };
  // One registry, sorted by prefix.
  struct Table {
    int bits = 0;
    std::vector<Entry> entries;
  };

  void LoadFiles();
  void ReadTable(const std::string& fileName, int bits, Table& table,
                 std::unordered_map<std::string, uint32_t>& pooled);
  void ReadFile(const std::filesystem::path& path, Table& table,
                std::unordered_map<std::string, uint32_t>& pooled);

  std::vector<std::filesystem::path> folders_;
  std::once_flag loaded_;
  std::array<Table, 3> tables_;  // longest prefixes first
  // All names back to back, each kept once: the registry repeats many.
  std::string names_;
};

}  // namespace zarvent::probe
