#pragma once
// Pacing for probes to on-link addresses. Each such probe makes the kernel
// create a neighbour entry that stays INCOMPLETE until ARP is answered or gives
// up; once the table holds gc_thresh3 entries, new ones are refused and the
// probe fails with ENOBUFS or is dropped, which looks like a host that is down.
#include <optional>
#include <string>
#include <string_view>

namespace zarvent::probe {

inline constexpr char kNeighbourLimitPath[] = "/proc/sys/net/ipv4/neigh/default/gc_thresh3";
// The kernel's default, also taken when the file cannot be read (it is only
// shown in the first network namespace).
inline constexpr int kDefaultNeighbourLimit = 1024;
inline constexpr int kMinOnLinkProbesInFlight = 16;

// The positive number in the file's text (blanks and a line end around it
// allowed); values above INT_MAX are taken as INT_MAX.
std::optional<int> ParseNeighbourLimit(std::string_view text);

// The limit from the file, kDefaultNeighbourLimit when it is missing or bad.
int ReadNeighbourLimit(const std::string& path = kNeighbourLimitPath);

// How many unanswered probes to on-link addresses may be out at once: half
// the limit, leaving the other half for the entries other traffic already
// has, but never fewer than kMinOnLinkProbesInFlight.
int OnLinkProbesInFlight(int neighbourLimit);

}  // namespace zarvent::probe
