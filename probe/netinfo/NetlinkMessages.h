#pragma once
// Reading rtnetlink dump replies (routes, neighbours) without ever reading
// outside the datagram, whatever it holds: the messages that answer one
// request, and the attributes inside a message. What a message says is read
// by the table it belongs to.
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>

namespace zarvent::probe {

// A T copied out of bytes at offset; the caller has checked that it fits.
template <typename T>
T ReadAt(std::span<const uint8_t> bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Calls each(type, data) for every attribute in bytes; false when one runs
// past their end (the ones before it have been handed out).
template <typename Each>
bool ForEachAttribute(std::span<const uint8_t> bytes, Each each) {
  std::size_t offset = 0;
  while (offset < bytes.size() && bytes.size() - offset >= sizeof(rtattr)) {
    auto attr = ReadAt<rtattr>(bytes, offset);
    if (attr.rta_len < sizeof(rtattr) || attr.rta_len > bytes.size() - offset) return false;
    each(attr.rta_type & NLA_TYPE_MASK,
         bytes.subspan(offset + RTA_LENGTH(0), attr.rta_len - RTA_LENGTH(0)));
    offset += std::min<std::size_t>(RTA_ALIGN(attr.rta_len), bytes.size() - offset);
  }
  return true;
}

// What one datagram of a dump reply said of the dump.
struct DumpStatus {
  bool done = false;         // NLMSG_DONE or an error ended the dump
  bool interrupted = false;  // the table changed during the dump
  int error = 0;             // errno the kernel answered with, 0 if none
  bool malformed = false;    // a message ran past the datagram's end
};

// Walks the netlink messages in bytes (one datagram) that answer the request
// with sequence number seq, skipping those of other requests, and hands the
// payload (after the netlink header) of each message of type wanted to each.
DumpStatus WalkDumpDatagram(std::span<const uint8_t> bytes, uint32_t seq, uint16_t wanted,
                            const std::function<void(std::span<const uint8_t>)>& each);

}  // namespace zarvent::probe
