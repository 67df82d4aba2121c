#!/usr/bin/env python3
"""Answers ICMP echo requests late and/or not at all, for hosts whose kernel
echo reply is switched off (net.ipv4.icmp_echo_ignore_all=1).

usage: echo_responder.py OWN_ADDRESS DELAY_MS LOSS   (LOSS 0..1, e.g. 0.5)
"""
import heapq
import random
import select
import socket
import sys
import time


def checksum(data: bytes) -> int:
    if len(data) % 2:
        data += b"\0"
    total = sum(int.from_bytes(data[i:i + 2], "big") for i in range(0, len(data), 2))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def main() -> None:
    own = socket.inet_aton(sys.argv[1])
    delay = float(sys.argv[2]) / 1000.0
    loss = float(sys.argv[3])
    rng = random.Random()
    sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    pending = []  # (due, order, peer, reply)
    order = 0
    while True:
        wait = None
        if pending:
            wait = max(0.0, pending[0][0] - time.monotonic())
        readable, _, _ = select.select([sock], [], [], wait)
        if readable:
            packet, (peer, _) = sock.recvfrom(65535)
            ihl = (packet[0] & 0x0F) * 4
            icmp = packet[ihl:]
            if len(icmp) < 8 or icmp[0] != 8 or packet[16:20] != own:
                continue
            if rng.random() < loss:
                continue
            body = b"\0\0\0\0" + icmp[4:]
            reply = b"\0\0" + checksum(body).to_bytes(2, "big") + icmp[4:]
            order += 1
            heapq.heappush(pending, (time.monotonic() + delay, order, peer, reply))
        now = time.monotonic()
        while pending and pending[0][0] <= now:
            _, _, peer, reply = heapq.heappop(pending)
            sock.sendto(reply, (peer, 0))


if __name__ == "__main__":
    main()
