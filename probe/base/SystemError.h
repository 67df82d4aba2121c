#pragma once
// A local failure (a thread, a descriptor, a socket, memory, a kernel table)
// as facts, captured right after the call: what the program was doing, the
// system's errno and what it concerned. The texts library words it; the core
// never does.
#include <string>

namespace zarvent::probe {

// Fixed keys of the steps the texts library words. Any other key (a call's
// name, "eventfd", "ppoll") is shown as it is.
namespace step {
inline constexpr char kHelperPathUnknown[] = "helper-path-unknown";
inline constexpr char kHelperStart[] = "helper-start";  // subject: the helper's path
inline constexpr char kHelperNoRawPermission[] = "helper-raw-permission";
inline constexpr char kHelperRawSocket[] = "helper-raw-socket";
inline constexpr char kHelperArpSocket[] = "helper-arp-socket";
inline constexpr char kHelperNoAnswer[] = "helper-no-answer";
inline constexpr char kHelperTalk[] = "helper-talk";
inline constexpr char kHelperBadAnswer[] = "helper-bad-answer";
inline constexpr char kHelperRequest[] = "helper-request";
inline constexpr char kHelperEndedEarly[] = "helper-ended-early";
inline constexpr char kHelperEchoSweep[] = "helper-echo-sweep";  // the helper's own sweep failed
inline constexpr char kHelperArpSweep[] = "helper-arp-sweep";
inline constexpr char kHelperNoArp[] = "helper-no-arp";   // it cannot ask by ARP
inline constexpr char kHelperExited[] = "helper-exited";  // detail: how
// The user's earlier sweep went on for the helper's whole wait for its turn.
inline constexpr char kHelperTurnWait[] = "helper-turn-wait";
inline constexpr char kArpBind[] = "arp-bind";  // subject: the interface
inline constexpr char kArpSend[] = "arp-send";
inline constexpr char kArpReceive[] = "arp-receive";
inline constexpr char kArpNotPacketSocket[] = "arp-not-packet-socket";
inline constexpr char kArpSenderPerTarget[] = "arp-sender-per-target";
inline constexpr char kThread[] = "thread";  // a thread could not be started
inline constexpr char kMemory[] = "memory";  // memory could not be had
// A standard library failure that is none of the above: the program's own fault.
inline constexpr char kInternal[] = "internal";
inline constexpr char kNeighbourTable[] = "neighbour-table";  // the kernel's neighbour table
inline constexpr char kDropAmbientCapabilities[] = "cap-reset-ambient";
inline constexpr char kDropCapabilities[] = "cap-set-proc";
inline constexpr char kReadCapabilities[] = "cap-get-proc";
inline constexpr char kCapabilitiesKept[] = "cap-kept";
inline constexpr char kIcmpDatagramSocket[] = "socket(ICMP datagram)";
inline constexpr char kIcmpRawSocket[] = "socket(ICMP raw)";
inline constexpr char kIcmpSocket[] = "socket(ICMP)";
inline constexpr char kIcmpErrorQueue[] = "setsockopt(IP_RECVERR)";
}  // namespace step

struct SystemError {
  std::string step;     // what the program was doing: a key of step:: or a call's name
  int err = 0;          // errno right after it; 0 when there is none
  std::string subject;  // the file, address, interface or program it concerned; may be empty
  // A further fact as a fixed key, e.g. how the helper ended
  // (HelperProcess::Finish); empty for none.
  std::string detail;

  // For developers' logs and test reports, not for the user (the texts
  // library words that): step, subject, detail and the C library's reason.
  std::string Message() const;

  // This machine ran short (descriptors, memory, buffers, processes or
  // threads): nothing the user may be allowed later would help.
  bool IsShortage() const;

  // Refused for want of a permission, or the one program that holds it is
  // not there: what a setting or a capability would mend.
  bool IsMissingPermission() const;
};

// errno now, as the failed call left it.
SystemError LastSystemError(std::string step, std::string subject = {});

}  // namespace zarvent::probe
