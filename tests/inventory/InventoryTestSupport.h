#pragma once
// A temporary folder for an inventory file, and records written the short way.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "HostLookup.h"
#include "RangeValidation.h"
#include "ResultRecord.h"

namespace zarvent::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvent-inv-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline probe::MacAddress Mac(const char* text) { return *probe::ParseMac(text); }

// The number of an address text in any notation the window takes, as the
// scan gives its records.
inline probe::Ipv4Address Number(const std::string& address) {
  return {scan::ParseIPv4(address).value_or(0)};
}

// A present record; mac empty: none (behind a router).
inline scan::ResultRecord Seen(std::string address, const std::string& mac = {},
                               std::string name = {}) {
  scan::ResultRecord record;
  record.ip = Number(address);
  record.address = std::move(address);
  record.presence = scan::Presence::Answered;
  record.name = std::move(name);
  if (!record.name.empty()) record.nameSource = scan::NameSource::Resolver;
  if (!mac.empty()) record.macs.push_back({*probe::ParseMac(mac), "Maker"});
  return record;
}

inline scan::ResultRecord Silent(std::string address) {
  scan::ResultRecord record;
  record.ip = Number(address);
  record.address = std::move(address);
  return record;
}

}  // namespace zarvent::testing
