# Counts the ARP requests that reach eth0 of the network namespace it runs
# in, each with the kernel's time of arrival (SO_TIMESTAMPNS, so that this
# process falling behind changes no time), until SIGTERM. Then writes one
# "NANOSECONDS TARGET" line per request to OUT, and "drops N" last (frames
# the socket had no room for: a count short of the truth). Creates READY
# once it is bound.
#
#   python3 arp_counter.py OUT READY
import os
import signal
import socket
import struct
import sys

ETH_P_ARP = 0x0806
SO_RCVBUFFORCE = 33
SO_TIMESTAMPNS = 35
SOL_PACKET = 263
PACKET_STATISTICS = 6
PACKET_OUTGOING = 4

out_path, ready_path = sys.argv[1], sys.argv[2]
stopping = False


def stop(*_):
    global stopping
    stopping = True


signal.signal(signal.SIGTERM, stop)
s = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_ARP))
# Room for a whole sweep of two /20s, should this process be slow to read.
s.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 64 << 20)
s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
s.bind(("eth0", ETH_P_ARP))
s.settimeout(0.1)
open(ready_path, "w").close()

seen = []
space = socket.CMSG_SPACE(16)
while True:
    try:
        data, ancillary, _, address = s.recvmsg(256, space)
    except socket.timeout:
        if stopping:
            break
        continue
    except InterruptedError:
        continue
    if address[2] == PACKET_OUTGOING or len(data) < 28 or data[6:8] != b"\x00\x01":
        continue
    at = None
    for level, kind, value in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
            seconds, nanoseconds = struct.unpack("qq", value[:16])
            at = seconds * 1000000000 + nanoseconds
    if at is not None:
        seen.append((at, socket.inet_ntoa(data[24:28])))

drops = struct.unpack("II", s.getsockopt(SOL_PACKET, PACKET_STATISTICS, 8))[1]
with open(out_path + ".part", "w") as f:
    for at, target in seen:
        f.write(f"{at} {target}\n")
    f.write(f"drops {drops}\n")
os.rename(out_path + ".part", out_path)
