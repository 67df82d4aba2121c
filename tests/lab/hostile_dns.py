"""A tiny DNS server for the lab that answers PTR queries with names no zone
file or dnsmasq would accept: raw label bytes, control characters, "|", ",",
blanks, bytes that are not UTF-8, over-long or broken names.

Usage: hostile_dns.py ADDRESS TABLE
TABLE: one record a line, "OWNER KIND [LABELS]", OWNER an in-addr.arpa name.
  KIND name:      LABELS is the PTR target, each label hex-encoded, labels
                  separated by ":" (so a label may hold a "." byte).
  KIND toolong:   a target of more than 255 bytes on the wire.
  KIND loop:      a target that is a compression pointer to itself.
  KIND truncated: an answer cut off in the middle of the record.
Everything else gets NXDOMAIN.
"""
import socket
import struct
import sys

PTR = 12


def read_table(path):
    table = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            owner, kind = parts[0].lower(), parts[1]
            labels = [bytes.fromhex(h) for h in parts[2].split(":")] if len(parts) > 2 else []
            table[owner] = (kind, labels)
    return table


def question(packet):
    """Returns (name in lower-case text, qtype, end offset) or None."""
    pos, labels = 12, []
    while pos < len(packet):
        n = packet[pos]
        if n == 0:
            pos += 1
            if pos + 4 > len(packet):
                return None
            qtype = struct.unpack("!H", packet[pos:pos + 2])[0]
            return b".".join(labels).decode("ascii", "replace").lower(), qtype, pos + 4
        if n > 63:
            return None
        labels.append(packet[pos + 1:pos + 1 + n])
        pos += 1 + n
    return None


def wire_name(labels):
    return b"".join(bytes([len(l)]) + l for l in labels) + b"\0"


def answer(packet, table):
    if len(packet) < 12:
        return None
    q = question(packet)
    if q is None:
        return None
    name, qtype, end = q
    qid, flags = struct.unpack("!HH", packet[:4])
    rd = flags & 0x0100
    entry = table.get(name) if qtype == PTR else None
    head_flags = 0x8400 | 0x0080 | rd  # response, authoritative, recursion available
    qsec = packet[12:end]
    if entry is None:
        return struct.pack("!HHHHHH", qid, head_flags | 3, 1, 0, 0, 0) + qsec
    kind, labels = entry
    if kind == "name":
        rdata = wire_name(labels)
    elif kind == "toolong":
        rdata = wire_name([b"a" * 60] * 5)
    elif kind == "loop":
        rdata = b""  # filled in below: a pointer to its own offset
    else:
        rdata = wire_name([b"cut", b"lab", b"example"])
    head = struct.pack("!HHHHHH", qid, head_flags, 1, 1, 0, 0) + qsec
    if kind == "loop":
        offset = len(head) + 12
        rdata = struct.pack("!H", 0xC000 | offset)
    rr = struct.pack("!HHHIH", 0xC00C, PTR, 1, 60, len(rdata)) + rdata
    reply = head + rr
    if kind == "truncated":
        reply = reply[:len(head) + 14]
    return reply


def main():
    table = read_table(sys.argv[2])
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((sys.argv[1], 53))
    while True:
        packet, peer = s.recvfrom(65536)
        reply = answer(packet, table)
        if reply is not None:
            s.sendto(reply, peer)


if __name__ == "__main__":
    main()
