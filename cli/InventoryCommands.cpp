#include "InventoryCommands.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DeviceInventory.h"
#include "ExitStatus.h"
#include "ExportTexts.h"
#include "Exporter.h"
#include "HostLookup.h"
#include "InventoryTexts.h"
#include "LabelImport.h"
#include "LabelTexts.h"
#include "LocalNetworkWake.h"
#include "SystemErrorTexts.h"
#include "WakeOnLan.h"
#include "WakeTexts.h"

namespace zarvent::cli {
namespace {

int Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) return kOutputLost;
  return kOk;
}

std::string DevicesIn(OutputFormat format, const std::vector<inventory::Device>& devices) {
  switch (format) {
    case OutputFormat::Csv:
      return DevicesCsv(devices);
    case OutputFormat::Json:
      return DevicesJson(devices);
    case OutputFormat::Text:
      break;
  }
  return DevicesText(devices);
}

// As a scan's results: printed, and written to the file --output names
// (whose failure comes first, as the file is what was asked for).
int ListDevices(inventory::DeviceInventory& inventory, const CliOptions& options) {
  const std::vector<inventory::Device> devices = inventory.Devices();
  const int printed = Print(DevicesIn(options.format, devices));
  if (!options.output.empty()) {
    const exporting::Grid grid = DevicesGrid(devices);
    const exporting::ExportOutcome outcome =
        exporting::ExportGrid(grid, options.output, grid.size());
    if (outcome.error) {
      std::fprintf(stderr, "%s\n", texts::ExportErrorText(*outcome.error).c_str());
      return kExportFailed;
    }
  }
  return printed;
}

int Forget(inventory::DeviceInventory& inventory, const probe::MacAddress& mac) {
  if (!inventory.Forget(mac)) {
    std::fprintf(stderr, "设备清单中没有Mac地址为 %s 的设备\n", probe::FormatMac(mac).c_str());
    return kBadInput;
  }
  std::printf("已从设备清单中删除 %s\n", probe::FormatMac(mac).c_str());
  return kOk;
}

// A wake on our local networks: a line for each network it went to (and
// for each whose send failed); a local failure when any failed.
int WakeOnLocalNetworks(const probe::MacAddress& mac, const std::optional<std::string>& device) {
  std::vector<wake::WakeSent> sent;
  try {
    sent = wake::WakeOnLocalNetworks(mac, device);
  } catch (const wake::WakeError& e) {
    std::fprintf(stderr, "%s\n", WakeErrorText(e).c_str());
    return e.GetKind() == wake::WakeError::Kind::SendFailed ? kLocalFailure : kBadInput;
  }
  int status = kOk;
  for (const wake::WakeSent& one : sent) {
    std::fprintf(one.error == 0 ? stdout : stderr, "%s\n", texts::WakeSentText(one, mac).c_str());
    if (one.error != 0) status = kLocalFailure;
  }
  return status;
}

int Wake(inventory::DeviceInventory& inventory, const CliOptions& options) {
  std::optional<inventory::Device> device;
  if (options.wakeMac) {
    device = inventory.FindByMac(*options.wakeMac);
    // A device never seen: its network is not known, so every one of ours
    // gets the packet, as wakeonlan and etherwake do without a history.
    if (!device || options.wakeInterface)
      return WakeOnLocalNetworks(*options.wakeMac, options.wakeInterface);
  } else {
    // The options took only a text that parses.
    const std::optional<std::uint32_t> address = wake::ParseHostAddress(*options.wakeAddress);
    if (address) device = inventory.FindByAddress({*address});
    if (!device) {
      std::fprintf(stderr, "设备清单中没有在地址 %s 见过的设备, 不知道它的Mac地址; 未发送唤醒包\n",
                   options.wakeAddress->c_str());
      return kBadInput;
    }
    if (options.wakeInterface) return WakeOnLocalNetworks(device->mac, options.wakeInterface);
  }
  try {
    wake::SendWake(device->mac, device->address);
  } catch (const wake::WakeError& e) {
    std::fprintf(stderr, "%s\n", WakeErrorText(e).c_str());
    return e.GetKind() == wake::WakeError::Kind::SendFailed ? kLocalFailure : kBadInput;
  }
  std::printf("已向 %s 所在的网络发送唤醒包 (%s)\n", device->address.c_str(),
              probe::FormatMac(device->mac).c_str());
  return kOk;
}

// The file's bytes, up to one past the import's bound (so a larger one is
// told as such without being read whole); nothing, errno set, when it
// cannot be read.
std::optional<std::string> ReadBounded(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t got = 0;
  while (bytes.size() <= inventory::kMaxImportBytes &&
         (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, got);
  const bool failed = std::ferror(file);
  const int err = errno;
  std::fclose(file);
  if (failed) {
    errno = err;
    return std::nullopt;
  }
  return bytes;
}

// A fault per line is listed up to this many: enough to fix a file by,
// short enough to read.
constexpr std::size_t kMaxFaultsListed = 100;

int Import(inventory::DeviceInventory& inventory, const std::string& path) {
  const std::optional<std::string> bytes = ReadBounded(path);
  if (!bytes) {
    const int err = errno;
    std::fprintf(stderr, "%s：%s\n", path.c_str(), texts::ErrnoText(err).c_str());
    return kBadInput;
  }
  const inventory::LabelImportFile file = inventory::ReadLabelImport(*bytes);
  if (!file.faults.empty()) {
    std::fprintf(stderr, "%s\n",
                 texts::ImportRefusedText(path, file.faults, kMaxFaultsListed).c_str());
    return kBadInput;
  }
  const inventory::ImportCounts counts = inventory.ImportLabels(file.entries);
  if (counts.full) {
    std::fprintf(stderr, "%s\n", texts::ImportFullText(path).c_str());
    return kBadInput;
  }
  return Print(texts::ImportDoneText(counts) + "\n");
}

// Damage found on the way: the answer came from what still read of the
// file, so a list or a device not found may be short of what was there.
int AnswerOf(const inventory::DeviceInventory& inventory, const CliOptions& options, int status) {
  if (!inventory.Damage()) return status;
  if (options.listDevices || status == kBadInput) return kInventoryFailed;
  return status;
}

}  // namespace

int RunInventoryCommand(const CliOptions& options) {
  std::optional<inventory::DeviceInventory> inventory;
  // Said after the call: damage may be found by it, not only at opening.
  const auto sayReplaced = [&] {
    if (!inventory) return;
    const std::string replaced = ReplacedFileText(*inventory);
    if (!replaced.empty()) std::fprintf(stderr, "%s\n", replaced.c_str());
  };
  try {
    inventory.emplace(inventory::DeviceInventory::DefaultPath());
    int status = kOk;
    if (options.listDevices)
      status = ListDevices(*inventory, options);
    else if (options.forget)
      status = Forget(*inventory, *options.forget);
    else if (options.importDevices)
      status = Import(*inventory, *options.importDevices);
    else
      status = Wake(*inventory, options);
    sayReplaced();
    return AnswerOf(*inventory, options, status);
  } catch (const inventory::InventoryError& e) {
    sayReplaced();
    std::fprintf(stderr, "%s\n", InventoryErrorText(e).c_str());
    return kInventoryFailed;
  }
}

}  // namespace zarvent::cli
