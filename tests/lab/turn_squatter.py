#!/usr/bin/env python3
"""Another user squatting a user's sweep-turn names: binds the abstract Unix
socket names zarvent-icmp-helper/UID/0 .. /COUNT-1, and a few that are no
plain number (a leading zero, the largest numbers, letters), says "ready"
on stdout and holds them until it is killed.

Usage: turn_squatter.py UID COUNT
"""
import signal
import socket
import sys


def main():
    uid, count = sys.argv[1], int(sys.argv[2])
    prefix = "zarvent-icmp-helper/" + uid + "/"
    tails = [str(n) for n in range(count)]
    tails += ["007", "18446744073709551615", "99999999999999999999", "x", ""]
    held = []
    for tail in tails:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(b"\0" + (prefix + tail).encode())
        held.append(s)
    print("ready", len(held), flush=True)
    while True:
        signal.pause()


main()
