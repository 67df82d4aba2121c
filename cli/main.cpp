// zarvent-scan: the scanner without a window.
#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "CliOptions.h"
#include "ConsoleObserver.h"
#include "EchoSweeper.h"
#include "Exporter.h"
#include "HostLookup.h"
#include "IcmpChannel.h"
#include "RangeValidation.h"
#include "ScanSession.h"

namespace {

enum ExitStatus {
  kOk = 0,
  kBadInput = 2,
  kNoPrivilege = 3,
  kExportFailed = 4,
  kLocalFailure = 5,  // a thread, descriptor, memory or kernel table failed here
};

std::string OwnExecutable(const char* argv0) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  path[n] = '\0';
  return path;
}

int Scan(const zarvent::cli::CliOptions& options, const zarvent::scan::ScanRange& range,
         const char* argv0) {
  using namespace zarvent;
  auto opened = probe::IcmpChannel::Open();
  if (auto* failure = std::get_if<probe::SystemError>(&opened)) {
    std::fprintf(stderr, "Unable to get ping handle\n%s\n%s\n", failure->Message().c_str(),
                 probe::IcmpPrivilegeHint(OwnExecutable(argv0)).c_str());
    return kNoPrivilege;
  }
  auto channel = std::move(std::get<std::unique_ptr<probe::IcmpChannel>>(opened));
  probe::EchoSweeper sweeper(*channel);

  scan::ResultStore store;
  cli::ConsoleObserver observer(stdout, stderr, isatty(STDERR_FILENO));
  scan::ScanRequest request{scan::RangeTargets(range), options.echo};
  scan::ScanFetchers fetchers{&sweeper, probe::LookupHostName, probe::GetMacAddress};
  try {
    scan::ScanSession session(store, observer, std::move(request), fetchers);
    session.Start();
    session.RunToEnd();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\n%s\n", e.what());
    return kLocalFailure;
  }

  if (!options.output.empty()) {
    // The whole results grid, as the window exports it after a scan.
    const exporting::Grid grid = exporting::MakeGrid(store.Grid());
    auto outcome = exporting::ExportGrid(grid, options.output, grid.size());
    if (outcome.error) {
      std::fprintf(stderr, "%s\n", outcome.error->reason.c_str());
      return kExportFailed;
    }
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zarvent;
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
  auto range = scan::ValidateRange(options.prefix, options.first, options.last);
  if (auto* err = std::get_if<scan::RangeError>(&range)) {
    std::fprintf(stderr, "%s\n", err->message.c_str());
    return kBadInput;
  }
  try {
    return Scan(options, std::get<scan::ScanRange>(range), argv[0]);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "内存不足 (out of memory)\n");
    return kLocalFailure;
  }
}
