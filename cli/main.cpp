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
#include "Exporter.h"
#include "HostLookup.h"
#include "Icmp.h"
#include "RangeValidation.h"

namespace {

enum ExitStatus { kOk = 0, kBadInput = 2, kNoPrivilege = 3, kExportFailed = 4 };

std::string OwnExecutable(const char* argv0) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return argv0;
  path[n] = '\0';
  return path;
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
  const auto& r = std::get<scan::ScanRange>(range);

  std::unique_ptr<probe::TICMP> icmp;
  try {
    icmp = std::make_unique<probe::TICMP>();
  } catch (const probe::TICMPException& e) {
    std::fprintf(stderr, "%s\n%s\n", e.what(),
                 probe::IcmpPrivilegeHint(OwnExecutable(argv[0])).c_str());
    return kNoPrivilege;
  }

  scan::ResultStore store;
  cli::ConsoleObserver observer(stdout, stderr, isatty(STDERR_FILENO));
  scan::ScanRequest request{r.prefix, r.start, r.end, options.echo};
  scan::ScanFetchers fetchers{&icmp->Prober(), probe::LookupHostName, probe::GetMacAddress};
  scan::ScanSession session(store, observer, request, fetchers);
  session.Start();
  session.RunToEnd();

  if (!options.output.empty()) {
    // The window's export of its results grid, row range from the host fields.
    exporting::ExportRequest request{exporting::ExportWindow::Main, options.output, options.first,
                                     options.last};
    auto outcome = exporting::ExportGrid(exporting::MakeGrid(store.StringGrid1), request);
    if (outcome.error) {
      std::fprintf(stderr, "%s\n", outcome.message.c_str());
      if (outcome.error->reason != outcome.message)
        std::fprintf(stderr, "%s\n", outcome.error->reason.c_str());
      return kExportFailed;
    }
  }
  return kOk;
}
