"""Hostile hosts for the namespace lab. They read and write whole Ethernet
frames (AF_PACKET), so every byte of what the scanner receives is theirs to
choose. Run only inside the lab's namespaces: a responder in a lab host's
namespace (on its eth0), the spoofer in the bridge's namespace.

  hostile_peers.py responder OWN_IP MODE
      Answers echo requests to OWN_IP itself (run it with the kernel's own
      echo answers switched off). MODE:
        dup:N          N identical replies
        late:MS        one reply MS milliseconds after the request
        options        one reply whose IP header carries 40 bytes of options
        wrongsrc:IP    one correct reply, but from IP instead of OWN_IP
        garbled-first  near misses and broken packets, then the correct reply
        error-first    a host-unreachable error quoting the request, then the
                       correct reply
        error-only     only that error

  With HOSTILE_READY=FILE in the environment, FILE is made once the socket
  is open.

  hostile_peers.py spoofer PORT OWN_IP OWN_MAC SCANNER_IP SCANNER_MAC UNUSED_IPS BEHAVIOURS
      Runs in the lab's bridge namespace on PORT, the bridge's end of the
      scanner's link: it sees every frame the scanner sends (to anybody) and
      puts its own frames straight on the scanner's wire, as OWN_IP with
      OWN_MAC, the host it poses as. (A bridge made to flood every frame
      would show it the same requests, but floods the lab with copies that
      the kernel then drops, replies of honest hosts among them.) It reacts
      to each echo request of the scanner. UNUSED_IPS: comma list of lab
      addresses nobody owns.
      BEHAVIOURS, comma list (only garbage sends errors that quote no
      request of the scanner's):
        forge    replies that each get one thing wrong (sequence, identifier,
                 echoed data, length, checksum, code, source), and correct
                 replies from addresses that were not asked
        errors   ICMP errors quoting the request (unreachable of several codes,
                 time exceeded, parameter problem), from the spoofer and from
                 the address that was asked
        garbage  truncated and malformed ICMP, and a steady blind flood of
                 replies and errors with guessed identifiers, from the start
                 (SCANNER_MAC, as 02-5A-..., is all it needs)
        errorflood  port-unreachable errors quoting requests the scanner
                 never sent, as fast as it can, from the start
"""
import os
import random
import select
import socket
import struct
import sys
import threading
import time

ETH_P_ALL = 0x0003
ETH_P_IP = 0x0800
PACKET_OUTGOING = 4


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    s = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return (~s) & 0xFFFF


def ip_header(src, dst, payload_len, options=b"", ttl=64, proto=1):
    ihl = 5 + len(options) // 4
    head = struct.pack("!BBHHHBBH4s4s", 0x40 | ihl, 0, ihl * 4 + payload_len,
                       random.getrandbits(16), 0, ttl, proto, 0,
                       socket.inet_aton(src), socket.inet_aton(dst)) + options
    return head[:10] + struct.pack("!H", checksum(head)) + head[12:]


def icmp(type_, code, rest, data, good_sum=True):
    msg = struct.pack("!BBH", type_, code, 0) + rest + data
    s = checksum(msg)
    if not good_sum:
        s ^= 0x5A5A
    return msg[:2] + struct.pack("!H", s) + msg[4:]


def echo_reply(ident, seq, data, code=0, good_sum=True):
    return icmp(0, code, struct.pack("!HH", ident, seq), data, good_sum)


def mac_bytes(text):
    return bytes.fromhex(text.replace("-", "").replace(":", ""))


class Link:
    """Whole frames on one interface; frames go out with the interface's own
    MAC unless another is given."""

    def __init__(self, iface="eth0", mac=None):
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
        self.sock.bind((iface, 0))
        if mac is None:
            with open("/sys/class/net/%s/address" % iface) as f:
                mac = f.read().strip()
        self.mac = mac_bytes(mac)
        self.lock = threading.Lock()
        ready = os.environ.get("HOSTILE_READY")
        if ready:
            open(ready, "w").close()

    def send_ip(self, dst_mac, src, dst, payload, options=b"", ttl=64):
        frame = dst_mac + self.mac + struct.pack("!H", ETH_P_IP) + \
            ip_header(src, dst, len(payload), options, ttl) + payload
        with self.lock:
            try:
                self.sock.send(frame)
            except OSError:
                pass  # a full queue only loses one hostile packet

    def read_request(self):
        """Reads one frame. For an echo request that came in on the interface
        (on the bridge's end of a link: that the host at the other end sent) returns (sender's
        MAC, source, destination, id, seq, data, whole IP packet), else None."""
        frame, addr = self.sock.recvfrom(65536)
        if addr[2] == PACKET_OUTGOING or len(frame) < 14 + 20 + 8:
            return None
        if struct.unpack("!H", frame[12:14])[0] != ETH_P_IP:
            return None
        ip = frame[14:]
        ihl = (ip[0] & 0x0F) * 4
        total = struct.unpack("!H", ip[2:4])[0]
        if ip[9] != 1 or ihl < 20 or total < ihl + 8 or total > len(ip):
            return None
        ip = ip[:total]
        msg = ip[ihl:]
        if msg[0] != 8:
            return None
        ident, seq = struct.unpack("!HH", msg[4:8])
        return (frame[6:12], socket.inet_ntoa(ip[12:16]), socket.inet_ntoa(ip[16:20]),
                ident, seq, bytes(msg[8:]), bytes(ip))


def unreachable(code, request_ip):
    # The quote: the request's IP header and its first 8 bytes, as routers do.
    ihl = (request_ip[0] & 0x0F) * 4
    return icmp(3, code, b"\0\0\0\0", request_ip[:ihl + 8])


def near_misses(ident, seq, data):
    """Replies that are each wrong in exactly one way."""
    flipped = bytearray(data)
    if flipped:
        flipped[len(flipped) // 2] ^= 0x01
    return [
        echo_reply(ident, (seq + 1) & 0xFFFF, data),
        echo_reply(ident, (seq - 1) & 0xFFFF, data),
        echo_reply(ident, seq ^ 0x8000, data),
        echo_reply(ident ^ 0x0001, seq, data),
        echo_reply(ident, seq, bytes(flipped)),
        echo_reply(ident, seq, data[:-1]),
        echo_reply(ident, seq, data + b"!"),
        echo_reply(ident, seq, b""),
        echo_reply(ident, seq, data, good_sum=False),
        echo_reply(ident, seq, data, code=1),
    ]


def malformed(ident, seq, data, request_ip):
    """ICMP that no parser should read past or trust."""
    rest = struct.pack("!HH", ident, seq)
    ihl = (request_ip[0] & 0x0F) * 4
    bad_quote_ihl = bytes([0x4F]) + request_ip[1:20]
    quote_not_icmp = request_ip[:9] + b"\x11" + request_ip[10:ihl + 8]
    short = [b"\0", b"\0\0\0", struct.pack("!BBH", 0, 0, 0xFFFF) + rest[:2]]
    return short + [
        icmp(0, 0, rest[:2] + b"", b""),                           # header cut short
        icmp(3, 1, b"\0\0\0\0", b""),                              # error quoting nothing
        icmp(3, 1, b"\0\0\0\0", request_ip[:ihl]),                 # quote without the ICMP header
        icmp(3, 1, b"\0\0\0\0", request_ip[:ihl + 4]),             # quote cut inside it
        icmp(3, 1, b"\0\0\0\0", bad_quote_ihl),                    # quote claims 60 header bytes
        icmp(3, 1, b"\0\0\0\0", quote_not_icmp),                   # quote of a UDP packet
        icmp(11, 0, b"\0\0\0\0", request_ip[:ihl] + b"\0" * 8),    # quote of an echo reply
        icmp(0, 0, rest, bytes(random.getrandbits(8) for _ in range(len(data)))),
    ]


def run_responder(own_ip, mode):
    link = Link()
    pending = []  # (due, frame args)
    kind, _, arg = mode.partition(":")
    options = bytes([1] * 39 + [0])  # NOPs then end of list
    while True:
        timeout = None
        if pending:
            timeout = max(0.0, min(p[0] for p in pending) - time.monotonic())
        ready, _, _ = select.select([link.sock], [], [], timeout)
        now = time.monotonic()
        for p in [p for p in pending if p[0] <= now]:
            pending.remove(p)
            link.send_ip(*p[1])
        request = link.read_request() if ready else None
        if request is None or request[2] != own_ip:
            continue
        mac, src, dst, ident, seq, data, req = request
        good = echo_reply(ident, seq, data)
        if kind == "dup":
            for _ in range(int(arg)):
                link.send_ip(mac, own_ip, src, good)
        elif kind == "late":
            pending.append((now + int(arg) / 1000.0, (mac, own_ip, src, good)))
        elif kind == "options":
            link.send_ip(mac, own_ip, src, good, options=options)
        elif kind == "wrongsrc":
            link.send_ip(mac, arg, src, good)
        elif kind == "garbled-first":
            for p in near_misses(ident, seq, data) + malformed(ident, seq, data, req):
                link.send_ip(mac, own_ip, src, p)
            link.send_ip(mac, own_ip, src, good)
        elif kind == "error-first":
            link.send_ip(mac, own_ip, src, unreachable(1, req))
            link.send_ip(mac, own_ip, src, good)
        elif kind == "error-only":
            link.send_ip(mac, own_ip, src, unreachable(1, req))
        else:
            sys.exit("unknown mode " + mode)


def run_spoofer(port, own_ip, own_mac, scanner_ip, scanner_mac, unused, behaviours):
    link = Link(port, own_mac)
    # The scanner's echo data is no secret: it is the same in every request.
    seen = {"mac": mac_bytes(scanner_mac),
            "data": b"Zarvent LAN host scanner v2.0 -- echo request" + b" " * 11}

    def flood():
        # Blind: nothing here is copied from a request, so nothing should
        # ever match.
        while True:
            time.sleep(0.002)
            mac = seen["mac"]
            for _ in range(4):
                src = random.choice(unused)
                ident, seq = random.getrandbits(16), random.getrandbits(16)
                link.send_ip(mac, src, scanner_ip, echo_reply(ident, seq, seen["data"]))
                asked = icmp(8, 0, struct.pack("!HH", ident, seq), seen["data"])
                fake = ip_header(scanner_ip, src, len(asked)) + asked[:8]
                link.send_ip(mac, own_ip, scanner_ip, icmp(3, random.choice([1, 3]), b"\0\0\0\0", fake))
                link.send_ip(mac, src, scanner_ip, os.urandom(random.randrange(0, 64)))

    def error_flood():
        # Blind as well: errors quoting echo requests the scanner never sent,
        # as fast as python goes.
        mac = seen["mac"]
        while True:
            dst = random.choice(unused)
            asked = icmp(8, 0, struct.pack("!HH", random.getrandbits(16), random.getrandbits(16)), b"")
            quote = ip_header(scanner_ip, dst, len(asked) + 56) + asked
            link.send_ip(mac, own_ip, scanner_ip, icmp(3, 3, b"\0\0\0\0", quote))

    if "garbage" in behaviours:
        threading.Thread(target=flood, daemon=True).start()
    if "errorflood" in behaviours:
        threading.Thread(target=error_flood, daemon=True).start()
    while True:
        request = link.read_request()
        if request is None or request[1] != scanner_ip:
            continue
        mac, src, dst, ident, seq, data, req = request
        seen.update(mac=mac, data=data)
        if "forge" in behaviours:
            for p in near_misses(ident, seq, data):
                link.send_ip(mac, dst, scanner_ip, p)
            for u in unused[:4]:
                link.send_ip(mac, u, scanner_ip, echo_reply(ident, seq, data))
        if "errors" in behaviours:
            for code in (0, 1, 2, 3, 4, 9, 10, 13):
                link.send_ip(mac, own_ip, scanner_ip, unreachable(code, req))
            link.send_ip(mac, dst, scanner_ip, unreachable(1, req))
            link.send_ip(mac, own_ip, scanner_ip, icmp(11, 0, b"\0\0\0\0", req[:28]))
            link.send_ip(mac, own_ip, scanner_ip, icmp(12, 0, b"\x14\0\0\0", req[:28]))
        if "garbage" in behaviours:
            for p in malformed(ident, seq, data, req):
                link.send_ip(mac, dst, scanner_ip, p)


def main():
    if sys.argv[1] == "responder":
        run_responder(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "spoofer":
        run_spoofer(*sys.argv[2:7], sys.argv[7].split(","), sys.argv[8].split(","))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
