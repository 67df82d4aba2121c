#!/usr/bin/python3
"""A client of zarvent-icmp-helper that any local user could write.

Usage: hostile_helper_client.py HELPER ADDRESS...

Starts HELPER with each argument and sends each row's bytes on its socket;
every message from it must come without control data (never a descriptor),
each row must end it with the status the row names, and only the good request
may send anything: one echo request per distinct ADDRESS, nothing else (the
namespace's ICMP and IP counters before and after), however often the
request repeats an address. A good request that asks
for ARP first gets one result per ADDRESS and ARP sightings only for
addresses it asked about, each MAC of an address once, and echo requests only
for the addresses that answered ARP (ADDRESS are all on the link); one that
asks for ARP only gets sightings and no result, and sends no echo request
(the ARP requests themselves are counted by the privilege tests, which
capture frames).
Exit status 0 when all holds, else 1 with what did not.
"""
import os
import socket
import struct
import sys

MAGIC = 0x5A494834
REQUEST = "=IIiiiiiiiiii"
REPLY = "=IIiIiiqIi6s2x"
READY, RESULT, END, ARP = 1, 2, 3, 4
DONE, USAGE, NOT_UNIX, BAD, GONE = 0, 2, 3, 8, 9

helper = sys.argv[1]
addresses = [socket.inet_aton(a) for a in sys.argv[2:]]
problems = []


def header(count, size=56, timeout=1000, ttl=64, flags=0, retries=0, in_flight=0, pace=(0, 0),
           magic=MAGIC, arp=0, arp_rate=None):
    if arp_rate is None:
        arp_rate = 4000 if arp else 0
    return struct.pack(REQUEST, magic, count, size, timeout, ttl, flags, retries, in_flight,
                       pace[0], pace[1], arp, arp_rate)


def snmp():
    counters = {}
    with open("/proc/net/snmp") as f:
        lines = f.read().splitlines()
    for names, values in zip(lines[0::2], lines[1::2]):
        group, *names = names.split()
        for name, value in zip(names, values.split()[1:]):
            counters[group + name] = int(value)
    return counters


def counters_since(before):
    """The counters that moved since the snapshot before, by how much."""
    return {k: v - before.get(k, 0) for k, v in snmp().items() if v != before.get(k, 0)}


def echoes_out(changed):
    """Echo requests sent: host-unreachable errors that the kernel sends itself
    when an earlier row's request to a silent address gives up may land in
    any later row."""
    return {k: v for k, v in changed.items() if k in ("Icmp:OutEchos", "IcmpMsg:OutType8")}


def icmp_out(changed):
    return {k: v for k, v in changed.items() if k.startswith(("Icmp:Out", "IcmpMsg:Out"))}


def start(args, kind=socket.SOCK_SEQPACKET):
    ours, theirs = socket.socketpair(socket.AF_UNIX, kind)
    pid = os.fork()
    if pid == 0:
        os.dup2(theirs.fileno(), 3)
        os.execve(helper, [helper] + args, {})
    theirs.close()
    return ours, pid


def receive(sock):
    """Every message up to the end of the stream, and how many had control data.

    No room is given for control data: a descriptor the helper sent would be
    closed by the kernel, never installed here, and its message flagged."""
    messages, with_control = [], 0
    while True:
        try:
            data, _, flags, _ = sock.recvmsg(4096, 0, socket.MSG_DONTWAIT)
        except OSError:
            break
        if flags & socket.MSG_CTRUNC:
            with_control += 1
        if not data:
            break
        messages.append(data)
    return messages, with_control


# No descriptor is ever sent: that the helper installs none sent to it is
# tested inside one process (ControlFreeReceiveTest).
def send(sock, data):
    try:
        sock.send(data)
    except OSError:
        pass


def run(name, args, messages, status, results=0, close=False, kind=socket.SOCK_SEQPACKET,
        count=0):
    sock, pid = start(args, kind)
    for data, _ in messages:
        send(sock, data)
    if close:
        sock.close()
    # Few enough replies to wait in the socket's queue: all of them are there
    # once it has ended (a datagram socket would never see the end otherwise).
    _, wait_status = os.waitpid(pid, 0)
    heard, with_control = ([], 0) if close else receive(sock)
    if not close:
        sock.close()
    code = os.waitstatus_to_exitcode(wait_status)
    if any(len(m) != struct.calcsize(REPLY) for m in heard):
        problems.append(f"{name}: a message of another size")
    replies = [struct.unpack(REPLY, m) for m in heard if len(m) == struct.calcsize(REPLY)]
    got_results = sum(1 for r in replies if r[0] == MAGIC and r[1] == RESULT)
    sightings = [(r[3], r[9]) for r in replies if r[0] == MAGIC and r[1] == ARP]
    if len(set(sightings)) != len(sightings):
        problems.append(f"{name}: a MAC reported twice for one address")
    if any(index >= count or mac == bytes(6) or mac[0] & 1 for index, mac in sightings):
        problems.append(f"{name}: a sighting for an address not asked about, or of no MAC")
    if any(sum(1 for i, _ in sightings if i == index) > 8 for index, _ in sightings):
        problems.append(f"{name}: more than 8 MACs for one address")
    if with_control:
        problems.append(f"{name}: {with_control} messages with control data")
    if code != status:
        problems.append(f"{name}: exit status {code}, wanted {status}")
    if got_results != results:
        problems.append(f"{name}: {got_results} results, wanted {results}")
    return {index for index, _ in sightings}


n = len(addresses) or 1
good = header(n)
chunk = b"".join(addresses) or socket.inet_aton("127.0.0.1")

for args in ([], ["3", "3"], ["03"], ["-1"], ["3 "], ["0x3"], ["99999999999"], ["0"], ["1"]):
    run(f"argument {args}", args, [], USAGE)
run("stream socket", ["3"], [], NOT_UNIX, kind=socket.SOCK_STREAM)
run("datagram socket", ["3"], [], NOT_UNIX, kind=socket.SOCK_DGRAM)

before = snmp()
rows = [
    ("leaves at once", [], GONE, 0, True),
    ("garbage", [(b"\x00" * 17, False)], BAD, 0, False),
    ("wrong magic", [(header(n, magic=0x5A494831), False), (chunk, False)], BAD, 0, False),
    ("no address", [(header(0), False)], BAD, 0, False),
    ("65537 addresses", [(header(65537), False)], BAD, 0, False),
    ("payload 65501", [(header(n, size=65501), False), (chunk, False)], BAD, 0, False),
    ("ttl 0", [(header(n, ttl=0), False), (chunk, False)], BAD, 0, False),
    ("ttl 300", [(header(n, ttl=300), False), (chunk, False)], BAD, 0, False),
    ("IP flags 0x40", [(header(n, flags=0x40), False), (chunk, False)], BAD, 0, False),
    ("retries 11", [(header(n, retries=11), False), (chunk, False)], BAD, 0, False),
    ("wait -1", [(header(n, timeout=-1), False), (chunk, False)], BAD, 0, False),
    ("pace 5/0", [(header(n, pace=(5, 0)), False), (chunk, False)], BAD, 0, False),
    ("ARP 3", [(header(n, arp=3), False), (chunk, False)], BAD, 0, False),
    ("ARP without a rate", [(header(n, arp=1, arp_rate=0), False), (chunk, False)], BAD, 0, False),
    ("ARP at 10001/s", [(header(n, arp=2, arp_rate=10001), False), (chunk, False)], BAD, 0,
     False),
    ("a rate without ARP", [(header(n, arp_rate=5), False), (chunk, False)], BAD, 0, False),
    ("a short old header", [(good[:-4], False), (chunk, False)], BAD, 0, False),
    ("ragged addresses", [(good, False), (chunk[:-1], False)], BAD, 0, False),
    ("more addresses than announced", [(header(1), False), (chunk + chunk, False)], BAD, 0, False),
    ("bytes after the request", [(good, False), (chunk, False), (b"x", False)], BAD, 0, False),
]
for name, messages, status, results, close in rows:
    run(name, ["3"], messages, status, results, close)
changed = counters_since(before)
sent = {k: v for k, v in changed.items() if ":Out" in k or k.startswith("IcmpMsg:Out")}
if sent:
    problems.append(f"bad requests sent packets: {sent}")

if addresses:
    distinct = len(set(addresses))
    before = snmp()
    run("good request", ["3"], [(good, False), (chunk, False)], DONE, len(addresses), count=n)
    changed = counters_since(before)
    wanted = {"Icmp:OutMsgs": distinct, "Icmp:OutEchos": distinct, "IcmpMsg:OutType8": distinct}
    if icmp_out(changed) != wanted:
        problems.append(f"good request: ICMP sent {icmp_out(changed)}, wanted {wanted}")
    ip_out = {k: v for k, v in changed.items() if k.startswith("Ip:Out")}
    if ip_out.get("Ip:OutRequests") != distinct or any(v != distinct for v in ip_out.values()):
        problems.append(f"good request: IP sent {ip_out}, wanted {distinct} packets")
    if any(k.startswith(("Udp:Out", "Tcp:Out", "UdpLite:Out")) for k in changed):
        problems.append(f"good request: other protocols sent {changed}")
    # ARP first: echo requests only to the addresses that answered ARP, and
    # only well-formed sightings.
    before = snmp()
    seen = run("good request with ARP first", ["3"], [(header(n, arp=1), False), (chunk, False)],
               DONE, len(addresses), count=n)
    changed = counters_since(before)
    answered = len(seen)
    wanted = {"Icmp:OutEchos": answered, "IcmpMsg:OutType8": answered} if answered else {}
    if echoes_out(changed) != wanted:
        problems.append(f"good request with ARP first: echo requests {echoes_out(changed)}, "
                        f"wanted {wanted}")
    # One address 64 times: a result for each place, one echo request.
    before = snmp()
    run("one address 64 times", ["3"], [(header(64), False), (addresses[0] * 64, False)], DONE,
        64, count=64)
    once = {"Icmp:OutEchos": 1, "IcmpMsg:OutType8": 1}
    if echoes_out(counters_since(before)) != once:
        problems.append(f"one address 64 times: echo requests {echoes_out(counters_since(before))}")
    # ARP only: sightings, no result, no echo request.
    before = snmp()
    run("good request for ARP only", ["3"], [(header(n, arp=2), False), (chunk, False)], DONE, 0,
        count=n)
    changed = counters_since(before)
    if echoes_out(changed) or any(k.startswith(("Udp:Out", "Tcp:Out")) for k in changed):
        problems.append(f"good request for ARP only: sent {changed}")

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
