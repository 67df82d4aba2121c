"""A hostile host for the namespace lab that answers ARP from made-up MACs.
It reads and writes whole Ethernet frames (AF_PACKET) on a lab host's eth0;
run it only inside a lab host's namespace.

  arp_churner.py SCANNER_IP OWN_IP COUNT [SPARED]

      Answers every ARP request of SCANNER_IP for another address of its /24
      (not OWN_IP, which its kernel answers) with COUNT replies, each from a
      fresh random unicast MAC: a device that makes every address of the
      range present, under a new device each time. Requests of other hosts
      are left alone, so that their own replies still reach the scanner.
      SPARED: comma list of last octets it leaves alone too (the lab's own
      hosts: answering for them would be plain ARP spoofing, which sends
      the scanner's packets for them, DNS queries among them, nowhere).

  With HOSTILE_READY=FILE in the environment, FILE is made once the socket
  is open.
"""
import os
import random
import socket
import struct
import sys

ETH_P_ARP = 0x0806
BROADCAST = b"\xff" * 6


def fresh_mac():
    # Unicast, locally administered: what a randomising device uses.
    first = (random.getrandbits(8) & 0xFC) | 0x02
    return bytes([first]) + random.getrandbits(40).to_bytes(5, "big")


def arp_reply(src_mac, src_ip, dst_mac, dst_ip):
    eth = dst_mac + src_mac + struct.pack("!H", ETH_P_ARP)
    arp = struct.pack("!HHBBH6s4s6s4s", 1, 0x0800, 6, 4, 2, src_mac, src_ip, dst_mac, dst_ip)
    return eth + arp


def main():
    scanner = socket.inet_aton(sys.argv[1])
    own = socket.inet_aton(sys.argv[2])
    count = int(sys.argv[3])
    spared = {int(n) for n in sys.argv[4].split(",") if n} if len(sys.argv) > 4 else set()
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ARP))
    sock.bind(("eth0", 0))
    ready = os.environ.get("HOSTILE_READY")
    if ready:
        open(ready, "w").close()
    while True:
        frame = sock.recv(2048)
        if len(frame) < 42:
            continue
        (_, _, _, _, op, sender_mac, sender_ip, _, target_ip) = struct.unpack(
            "!HHBBH6s4s6s4s", frame[14:42])
        if op != 1 or sender_ip != scanner or target_ip in (own, scanner):
            continue
        if target_ip[:3] != scanner[:3] or target_ip[3] in spared:
            continue
        for _ in range(count):
            sock.send(arp_reply(fresh_mac(), target_ip, sender_mac, sender_ip))


if __name__ == "__main__":
    main()
