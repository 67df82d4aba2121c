#include "StoredDevice.h"

#include <cstddef>
#include <utility>

#include "PrintableText.h"
#include "TargetList.h"
#include "VendorCsv.h"

namespace zarvent::inventory {

namespace {

// The resolver hands over at most NI_MAXHOST (1 025) bytes; shown with its
// punycode labels decoded, each byte becomes at most four.
constexpr std::size_t kMaxStoredName = 4 * 1025;

}  // namespace

std::optional<Device> CheckedDevice(Device stored) {
  const std::optional<uint32_t> number = scan::ParseDottedQuad(stored.address);
  if (!number || scan::FormatDottedQuad(*number) != stored.address) return std::nullopt;
  if (stored.name.size() > kMaxStoredName || !probe::IsShownName(stored.name)) {
    stored.name.clear();
    stored.nameSource = scan::NameSource::None;
  }
  if (stored.vendor.size() > probe::kMaxVendorName || !probe::IsPrintableUtf8(stored.vendor))
    stored.vendor.clear();
  else
    stored.vendor = probe::WithoutInvisible(stored.vendor);
  return stored;
}

}  // namespace zarvent::inventory
