/*
 * Decides for each address whether the MACs seen on it belong to one device, in two passes over
 * the whole scan. The first numbers the MACs and counts, for each pair, the addresses both
 * answered for; pairs with a count of two or more are then joined into one set. The second
 * compares the sets of each address's MACs, so it must wait until every join is made.
 */
#include "MacSharing.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace zarvent::scan {
namespace {

// The distinct MACs of one address, sorted.
std::vector<probe::MacAddress> Distinct(std::vector<probe::MacAddress> macs) {
  std::sort(macs.begin(), macs.end());
  macs.erase(std::unique(macs.begin(), macs.end()), macs.end());
  return macs;
}

// Disjoint sets of MAC numbers: the devices.
class Devices {
 public:
  explicit Devices(std::size_t count) : parent_(count) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }
  // Follows the parents up to the set's root, pointing entries on the way at their grandparent so
  // that later walks are shorter.
  std::size_t Of(std::size_t mac) {
    while (parent_[mac] != mac) mac = parent_[mac] = parent_[parent_[mac]];
    return mac;
  }
  void Join(std::size_t a, std::size_t b) { parent_[Of(a)] = Of(b); }

 private:
  std::vector<std::size_t> parent_;
};

}  // namespace

std::vector<MacSharing> JudgeMacSharing(
    const std::vector<std::vector<probe::MacAddress>>& macsPerAddress) {
  std::vector<std::vector<probe::MacAddress>> distinct;
  distinct.reserve(macsPerAddress.size());
  std::map<probe::MacAddress, std::size_t> number;
  // For each pair of MACs (by number, lower first), on how many addresses both answered.
  std::map<std::pair<std::size_t, std::size_t>, int> sharedAddresses;
  for (const auto& macs : macsPerAddress) {
    distinct.push_back(Distinct(macs));
    const auto& seen = distinct.back();
    // A MAC that is only ever alone on an address gets no number, so the second pass must skip
    // these lists too before it calls at().
    if (seen.size() < 2) continue;
    std::vector<std::size_t> numbers;
    for (const probe::MacAddress& mac : seen)
      numbers.push_back(number.try_emplace(mac, number.size()).first->second);
    // Numbers follow first sight, not MAC order, so minmax is what gives a pair the same key on
    // each address.
    for (std::size_t i = 0; i < numbers.size(); ++i)
      for (std::size_t j = i + 1; j < numbers.size(); ++j)
        ++sharedAddresses[std::minmax(numbers[i], numbers[j])];
  }

  Devices devices(number.size());
  for (const auto& [pair, count] : sharedAddresses)
    if (count >= 2) devices.Join(pair.first, pair.second);

  std::vector<MacSharing> judged;
  judged.reserve(distinct.size());
  for (const auto& seen : distinct) {
    if (seen.size() < 2) {
      judged.push_back(MacSharing::Single);
      continue;
    }
    const std::size_t first = devices.Of(number.at(seen.front()));
    const bool oneDevice = std::all_of(seen.begin() + 1, seen.end(), [&](const auto& mac) {
      return devices.Of(number.at(mac)) == first;
    });
    judged.push_back(oneDevice ? MacSharing::MultiHomed : MacSharing::Conflict);
  }
  return judged;
}

}  // namespace zarvent::scan
