#pragma once
// Splitting an entry text of the result store (",address|name|mac" per host,
// one after the other) back into hosts. Plain C++, so it can be fuzzed alone.
#include <string>
#include <string_view>
#include <vector>

namespace zarvent::views {

struct HostEntry {
  std::string address;
  std::string name;
  std::string mac;

  bool operator==(const HostEntry&) const = default;
};

// The texts carry no escapes, and a computer name may hold "|" or ",". The
// address and the MAC text never hold either, and every address of one scan
// shares the prefix before its host number, so an entry is taken to begin
// only at a "," followed by that prefix, a host number and "|", and only once
// the entry before it has its three fields. Within an entry the address runs
// to the first "|" and the MAC from the last "|": whatever lies between is the
// name. Every byte of the text ends up in exactly one field, in order.
std::vector<HostEntry> SplitEntries(std::string_view entries);

}  // namespace zarvent::views
