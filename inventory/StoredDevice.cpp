#include "StoredDevice.h"

#include <cstddef>
#include <utility>

#include "DeviceLabel.h"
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
  if (stored.address.empty()) {
    // Named before any scan saw it: never seen either.
    if (stored.firstSeen != 0 || stored.lastSeen != 0) return std::nullopt;
  } else {
    const std::optional<uint32_t> number = scan::ParseDottedQuad(stored.address);
    if (!number || scan::FormatDottedQuad(*number) != stored.address) return std::nullopt;
  }
  if (stored.name.size() > kMaxStoredName || !probe::IsShownName(stored.name)) {
    stored.name.clear();
    stored.nameSource = scan::NameSource::None;
  }
  if (stored.vendor.size() > probe::kMaxVendorName || !probe::IsPrintableUtf8(stored.vendor))
    stored.vendor.clear();
  else
    stored.vendor = probe::WithoutInvisible(stored.vendor);
  // Both or neither: a note written with its label.
  if (CheckLabel(stored.label, stored.note)) {
    stored.label.clear();
    stored.note.clear();
  }
  return stored;
}

}  // namespace zarvent::inventory
