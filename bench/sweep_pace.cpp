// One echo sweep over a target list at a pace given on the command line, for
// measuring how fast a sweep may go before a router on the way starts
// dropping requests. Prints every address that answered, one a line, and on
// stderr the sweep's wall time.
//
//   zarvent-sweep-pace PER_WINDOW WINDOW_MS IN_FLIGHT TIMEOUT_MS RETRIES TARGETS...
//
// PER_WINDOW: first requests within any WINDOW_MS; IN_FLIGHT: targets
// awaiting their verdict at once; 0: no limit.
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "EchoSweeper.h"
#include "IcmpChannel.h"
#include "TargetList.h"
#include "TargetTexts.h"

namespace {

bool ParseCount(const char* text, int& out) {
  try {
    std::size_t used = 0;
    out = std::stoi(text, &used);
    return text[used] == '\0' && out >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zarvent;
  probe::EchoSettings settings;
  if (argc < 7 || !ParseCount(argv[1], settings.maxFirstRequestsPerWindow) ||
      !ParseCount(argv[2], settings.firstRequestWindowMs) ||
      !ParseCount(argv[3], settings.maxInFlight) || !ParseCount(argv[4], settings.timeoutMs) ||
      !ParseCount(argv[5], settings.retries)) {
    std::fprintf(stderr,
                 "usage: zarvent-sweep-pace PER_WINDOW WINDOW_MS IN_FLIGHT TIMEOUT_MS RETRIES "
                 "TARGETS...\n");
    return 2;
  }
  auto parsed = scan::ParseTargetList(std::vector<std::string>(argv + 6, argv + argc));
  if (auto* error = std::get_if<scan::TargetError>(&parsed)) {
    std::fprintf(stderr, "%s\n", zarvent::texts::TargetErrorText(*error).c_str());
    return 2;
  }
  const auto& hostOrder = std::get<std::vector<uint32_t>>(parsed);
  std::vector<uint32_t> targets;
  for (uint32_t address : hostOrder) targets.push_back(htonl(address));

  auto opened = probe::IcmpChannel::Open();
  if (auto* error = std::get_if<probe::SystemError>(&opened)) {
    std::fprintf(stderr, "%s\n", error->Message().c_str());
    return 3;
  }
  probe::EchoSweeper sweeper(*std::get<std::unique_ptr<probe::IcmpChannel>>(opened));
  std::vector<bool> answered(targets.size(), false);
  const auto start = std::chrono::steady_clock::now();
  auto failure = sweeper.Sweep(
      targets, settings,
      [&](std::size_t target, const probe::EchoResult& r) { answered[target] = r.status == 0; },
      nullptr);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->Message().c_str());
    return 5;
  }
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (answered[i]) std::printf("%s\n", scan::FormatDottedQuad(hostOrder[i]).c_str());
  std::fprintf(stderr, "sweep: %lld ms\n", static_cast<long long>(ms));
  return 0;
}
