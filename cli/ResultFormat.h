#pragma once
// Scan results for scripts: CSV (RFC 4180) and one JSON document (written by
// nlohmann-json, control characters escaped for terminals). Names, MACs
// and vendors come from the network and may hold any bytes; every text is made
// well-formed UTF-8 first (each stray byte becomes U+FFFD, as in the export
// files), so the output always parses.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvent::cli {

// One result as scripts get it: the texts of the window's row, but an empty
// name or MAC where the window shows "无".
struct HostRow {
  std::string address;
  bool answered = false;
  std::string state;
  std::string name;
  std::string mac;
  std::string vendor;
  std::optional<double> rttMs;
  bool present = false;           // answered, or a device answered ARP for the address
  std::string nameSource;         // "resolver", "netbios", "mdns"; empty without a name
  bool macLocal = false;          // mac is locally administered (randomised, virtual)
  std::vector<std::string> macs;  // every MAC seen
  bool conflict = false;          // macs are of two or more devices, not one device's interfaces
  std::string kind;               // DeviceKindKey: "printer", ...; empty when unknown
  std::vector<std::string> services;  // the DNS-SD service types the host announced
  // From the device inventory; empty when the record is no device (not
  // present, no MAC of its own) or the inventory was not used.
  std::string firstSeen;        // ISO 8601 UTC
  std::string lastSeen;         // ISO 8601 UTC
  bool isNew = false;           // a MAC never seen before
  std::string previousAddress;  // moved: where it was last seen; else empty
};

// A device last seen at an address the scan covered that is not there now.
struct GoneRow {
  std::string mac;
  std::string address;
  std::string name;
  std::string vendor;
  std::string lastSeen;  // ISO 8601 UTC
};

struct HostCounts {
  int answered = 0;
  int total = 0;
};

// The text with each byte that is not part of well-formed UTF-8 (stray
// continuation bytes, overlong forms, surrogates, above U+10FFFF, cut
// sequences) replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// Milliseconds with three decimals, whatever the locale; empty when there is
// no time or it is not a finite number.
std::string RttText(std::optional<double> rttMs);

// One field: quoted when it holds a comma, quote, CR or LF, quotes doubled;
// "'" in front of a text a spreadsheet would take for a formula.
// NUL, which many CSV readers take for the end of the file, becomes U+FFFD.
std::string CsvField(std::string_view text);
// The hosts' keys in the order of the CSV columns and the JSON members
// ("address", "answered", ... as the field table in ResultFormat.cpp holds
// them); the gone devices' JSON members.
std::vector<std::string_view> HostFieldKeys();
std::vector<std::string_view> GoneFieldKeys();

// The hosts' keys separated by commas, and CRLF; in the rows macs and services
// are separated by spaces, the inventory's fields empty where JSON has null.
std::string CsvHeader();
// One record and CRLF, for output row by row as results come.
std::string CsvRow(const HostRow& row);
// The header and every row.
std::string ResultsCsv(const std::vector<HostRow>& rows);

// A JSON string literal with its quotes. Control characters, DEL and the C1
// controls (which some terminals obey like ESC sequences) are written \u00XX.
std::string JsonString(std::string_view text);
// {"hosts":[...],"answered":N,"total":M,"gone":[...]} and a line end; each host an
// object of HostFieldKeys (rtt_ms, name_source, kind and the inventory's texts
// null where CSV leaves them empty; macs and services arrays), each gone device
// one of GoneFieldKeys; "gone_left_out":N after it when the gone list left
// N devices out.
std::string ResultsJson(const std::vector<HostRow>& rows, const HostCounts& counts,
                        const std::vector<GoneRow>& gone = {}, int goneLeftOut = 0);

// A document nlohmann wrote, with every control character inside its strings
// written \u00XX, as the other JSON outputs.
std::string TerminalSafeJson(std::string_view json);

}  // namespace zarvent::cli
