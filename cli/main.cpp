// zarvent-scan: the scanner without a window.
#include <arpa/inet.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Capabilities.h"
#include "CliOptions.h"
#include "ConsoleObserver.h"
#include "DeviceInventory.h"
#include "ExitStatus.h"
#include "ExportTexts.h"
#include "Exporter.h"
#include "HelperProcess.h"
#include "IcmpChannel.h"
#include "InterfaceTable.h"
#include "InventoryBoundTexts.h"
#include "InventoryCommands.h"
#include "InventoryFailureTexts.h"
#include "InventoryTexts.h"
#include "LocalNetworks.h"
#include "OpenEchoProber.h"
#include "RangeValidation.h"
#include "ResultOutput.h"
#include "ScanFailureTexts.h"
#include "ScanPlan.h"
#include "ScanSession.h"
#include "ScanTexts.h"
#include "SystemErrorTexts.h"
#include "SystemFetchers.h"
#include "TargetList.h"
#include "TargetTexts.h"

namespace {

using namespace zarvent;

using namespace zarvent::cli;

// A reader that stops early (`| head -1`) must not end the program before
// the file --output asks for is written: writes to it then fail with EPIPE
// instead. A handler rather than SIG_IGN, because programs this one starts
// (the helper) get the default action back at exec, and would keep SIG_IGN.
void ReportClosedPipesAsErrors() {
  struct sigaction nothing {};
  nothing.sa_handler = [](int) {};
  sigemptyset(&nothing.sa_mask);
  nothing.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &nothing, nullptr);
}

// 0, or the errno of the first write to standard output that failed.
int PrintResults(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) == EOF) return errno;
  if (std::fflush(stdout) != 0) return errno;
  return 0;
}

struct Targets {
  std::vector<scan::ScanTarget> list;
  std::string error;  // for the user; the list is empty then
};

Targets TargetsOf(const cli::CliOptions& options) {
  if (options.rangeForm) {
    auto range = scan::ValidateRange(options.prefix, options.first, options.last);
    if (auto* error = std::get_if<scan::RangeError>(&range))
      return {{}, texts::RangeErrorText(error->problem)};
    return {scan::RangeTargets(std::get<scan::ScanRange>(range)), {}};
  }
  std::vector<std::string> texts = options.targets;
  if (options.localnet) {
    auto table = probe::ReadInterfaceTable();
    if (auto* error = std::get_if<probe::SystemError>(&table))
      return {{}, texts::SystemErrorText(*error)};
    const scan::LocalNetworks local =
        scan::FindLocalNetworks(std::get<probe::InterfaceTable>(table).addresses);
    for (const scan::LocalNetwork& network : local.tooLarge)
      std::fprintf(stderr, "%s\n", scan::TooLargeMessage(network).c_str());
    for (const scan::LocalNetwork& network : local.networks)
      texts.push_back(scan::CidrText(network));
    if (texts.empty()) return {{}, "本机没有可扫描的IPv4网络 (已启用且不是回环的接口)"};
  }
  auto parsed = scan::ParseTargetList(texts);
  if (auto* error = std::get_if<scan::TargetError>(&parsed))
    return {{}, texts::TargetErrorText(*error)};
  Targets targets;
  for (uint32_t address : std::get<std::vector<uint32_t>>(parsed))
    targets.list.push_back({htonl(address), scan::FormatDottedQuad(address)});
  return targets;
}

// A scan's record in the device inventory: its changes, none when it
// could not be used; damaged when they were judged against what still read
// of a damaged file.
struct Recorded {
  std::optional<inventory::ScanChanges> changes;
  bool damaged = false;
};

// Records a finished scan in the device inventory; nothing when it cannot be
// used, after saying why: the results are shown all the same.
Recorded RecordScan(const std::vector<scan::ResultRecord>& records) {
  std::optional<inventory::DeviceInventory> inventory;
  Recorded recorded;
  // Said after recording: damage may be found then, not only at opening.
  const auto sayReplaced = [&] {
    if (!inventory) return;
    recorded.damaged = inventory->Damage().has_value();
    const std::string replaced = cli::ReplacedFileText(*inventory);
    if (!replaced.empty()) std::fprintf(stderr, "%s\n", replaced.c_str());
  };
  try {
    inventory.emplace(inventory::DeviceInventory::DefaultPath());
    recorded.changes = inventory->Record(records, static_cast<std::int64_t>(std::time(nullptr)));
    sayReplaced();
    if (recorded.changes)
      if (const std::string bounds = texts::InventoryBoundsText(*recorded.changes); !bounds.empty())
        std::fprintf(stderr, "%s\n", bounds.c_str());
  } catch (const inventory::InventoryError& e) {
    sayReplaced();
    std::fprintf(stderr, "%s\n%s\n", cli::InventoryErrorText(e).c_str(),
                 texts::ResultsNotRecordedText().c_str());
    recorded.changes.reset();
  }
  return recorded;
}

int Scan(const cli::CliOptions& options, std::vector<scan::ScanTarget> targets,
         probe::EchoProber& prober) {
  scan::ScanAsk ask;
  ask.targets = std::move(targets);
  ask.echo = options.echo;
  // -n: a quick liveness check: no resolver, no host asked for its names or services.
  ask.names = options.names;
  // The registry costs memory; only outputs that show vendors read it.
  ask.vendors = options.vendor || options.format != cli::OutputFormat::Text;
  ask.record = !options.noRecord;
  scan::ScanPlan plan = scan::PlanScan(std::move(ask), scan::ReadScanMachine(prober));
  // Kept here until the session has ended: the hosts' pending answers go
  // with it, on this thread.
  auto peers = std::make_shared<scan::PeerQuerierSlot>();
  try {
    peers->Prepare(plan);
  } catch (const scan::ScanError& e) {
    std::fprintf(stderr, "%s\n", texts::ScanErrorText(e.failure()).c_str());
    return kLocalFailure;
  }
  scan::ScanFetchers fetchers = scan::PlannedFetchers(plan, scan::SystemFetchers(peers), prober);
  prober.SetWaitObserver([] { std::fprintf(stderr, "%s\n", scan::kWaitingForOtherScanText); });

  scan::ResultStore store;
  cli::ConsoleObserver observer(stderr, isatty(STDERR_FILENO));
  try {
    scan::ScanSession session(store, observer, std::move(plan.request), fetchers);
    session.Start();
    session.RunToEnd();
  } catch (const scan::ScanError& e) {
    std::fprintf(stderr, "\n%s\n", texts::ScanErrorText(e.failure()).c_str());
    return kLocalFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\n%s\n", e.what());
    return kLocalFailure;
  }
  // Only a scan that ran to its end is recorded: a stopped one would make
  // every device it did not reach look gone.
  Recorded recorded;
  const std::vector<scan::ResultRecord> noRecords;
  const std::vector<scan::ResultRecord>& records = store.Records() ? *store.Records() : noRecords;
  if (plan.record) recorded = RecordScan(records);
  const std::optional<inventory::ScanChanges>& changes = recorded.changes;
  const int printError = PrintResults(
      options.changesOnly
          ? (changes ? cli::ChangesText(records, *changes) : std::string())
          : cli::FormatResults(store, {options.format, options.aliveOnly, options.vendor,
                                       options.presentOnly, changes ? &*changes : nullptr}));
  if (printError != 0)
    std::fprintf(stderr, "结果未能全部写到标准输出: %s\n", texts::ErrnoText(printError).c_str());

  if (!options.output.empty()) {
    // Every row, as the window exports it after a scan.
    const exporting::Grid grid = scan::ResultRows(store.Shown(), scan::RowNumbers::OfTheScan);
    auto outcome = exporting::ExportGrid(grid, options.output, grid.size());
    if (outcome.error) {
      std::fprintf(stderr, "%s\n", texts::ExportErrorText(*outcome.error).c_str());
      return kExportFailed;
    }
  }
  if (printError != 0) return kOutputLost;
  // Judged against a damaged file's remains, the devices that did not read
  // look new: an answer that cannot be trusted.
  if ((options.changesOnly || options.failOnNew) && (!changes || recorded.damaged))
    return kInventoryFailed;
  if (options.failOnNew && changes->NewCount() > 0) return kNewDevices;
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  ReportClosedPipesAsErrors();
  // The echo path first, as the window takes it; then every capability goes
  // (root's, when it opened a socket of its own): nothing after this line
  // (parsing, lookups, files, the vendor registry) runs with a privilege.
  auto opened = probe::OpenEchoProber(probe::DefaultHelperPath());
  if (auto failure = probe::DropAllCapabilities()) {
    std::fprintf(stderr, "%s\n", texts::SystemErrorText(*failure).c_str());
    return kLocalFailure;
  }
  // Name lookups run on short-lived threads; one allocator arena per thread
  // keeps memory that a scan no longer needs. Two arenas are plenty here.
  mallopt(M_ARENA_MAX, 2);
  auto parsed = cli::ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (auto* err = std::get_if<cli::CliUsageError>(&parsed)) {
    std::fprintf(stderr, "%s\n用 --help 查看用法。\n", err->message.c_str());
    return kBadInput;
  }
  const auto& options = std::get<cli::CliOptions>(parsed);
  if (options.help) {
    std::fputs(cli::CliHelpText().c_str(), stdout);
    return kOk;
  }
  if (options.version) {
    std::fputs(cli::CliVersionText().c_str(), stdout);
    return kOk;
  }
  // No scan: the echo path is not needed, nor its failure reported.
  if (options.InventoryCommand()) return cli::RunInventoryCommand(options);
  Targets targets = TargetsOf(options);
  if (!targets.error.empty()) {
    std::fprintf(stderr, "%s\n", targets.error.c_str());
    return kBadInput;
  }
  if (auto* failure = std::get_if<probe::SystemError>(&opened)) {
    // Only a refusal gets the hint on permissions: for a shortage (or a
    // helper that failed) a setting would change nothing.
    if (!failure->IsMissingPermission()) {
      std::fprintf(stderr, "无法开始检测: %s\n", texts::SystemErrorText(*failure).c_str());
      return kLocalFailure;
    }
    std::fprintf(stderr, "Unable to get ping handle\n%s\n%s\n",
                 texts::SystemErrorText(*failure).c_str(),
                 texts::IcmpPrivilegeHint(probe::DefaultHelperPath()).c_str());
    return kNoPrivilege;
  }
  try {
    return Scan(options, std::move(targets.list), *std::get<probe::EchoAccess>(opened).prober);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "内存不足 (out of memory)\n");
    return kLocalFailure;
  }
}
