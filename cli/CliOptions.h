#pragma once
// The command line of zarvent-scan.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "MacAddress.h"
#include "ScanRun.h"

namespace zarvent::cli {

enum class OutputFormat { Text, Csv, Json };

struct CliOptions {
  // Every target argument as given; prefix, first and last are set when they
  // have the window's form PREFIX FIRST LAST.
  std::vector<std::string> targets;
  bool rangeForm = false;
  std::string prefix, first, last;
  OutputFormat format = OutputFormat::Text;
  bool aliveOnly = false;    // print answering hosts only
  bool presentOnly = false;  // print answering hosts and those present without answering
  bool names = true;         // -n: no name lookups at all (resolver, NetBIOS, mDNS)
  bool localnet = false;     // add the networks of this machine's interfaces
  bool vendor = false;       // add the MAC's vendor and the device kind
  probe::EchoSettings echo = scan::kDefaultEchoSettings;  // as the window scans
  std::string output;                                     // export file; empty: none
  bool help = false;
  bool version = false;  // --version: the program's name and version
  // The device inventory.
  bool changesOnly = false;  // --changes: print new, moved and gone devices only
  bool failOnNew = false;    // --fail-on-new: exit status 7 when new devices were found
  bool noRecord = false;     // --no-record: leave the inventory alone
  // Instead of a scan, one of these (no targets then):
  bool listDevices = false;                  // --devices
  std::optional<probe::MacAddress> forget;   // --forget MAC
  std::optional<probe::MacAddress> wakeMac;  // --wake MAC
  std::optional<std::string> wakeAddress;    // --wake ADDRESS (checked dotted IPv4)
  // --interface NAME: the wake goes to that interface's networks only (a
  // name an interface can have; that it exists is checked at the wake).
  std::optional<std::string> wakeInterface;
  std::optional<std::string> importDevices;  // --import-devices FILE
  bool InventoryCommand() const {
    return listDevices || forget || wakeMac || wakeAddress || importDevices;
  }
};

struct CliUsageError {
  std::string message;
};

std::variant<CliOptions, CliUsageError> ParseCliOptions(const std::vector<std::string>& args);
// Three arguments whose last two are host numbers (no dot, no slash): the
// window's PREFIX FIRST LAST; anything else is a list of targets.
bool IsRangeForm(const std::vector<std::string>& positional);
std::string CliHelpText();
// --version: "zarvent-scan 2.0.0", the version of the build.
std::string CliVersionText();

}  // namespace zarvent::cli
