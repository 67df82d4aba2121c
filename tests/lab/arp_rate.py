# Reads the captures of arp_counter.py on the links of one scan and prints,
# per link and for all of them together, the ARP requests, the most within
# any second and the mean rate over the sweep. With --rate it also checks
# (exit status 1, a line saying what failed):
#   - all links together never sent more within a second than the pace lets
#     go: its burst and a second's worth, with SLACK_MS more of the rate;
#   - each link's capture holds every host address of its network (NET/LEN)
#     once or twice, and nothing else: not the network, broadcast or own
#     address, nor another link's;
#   - no capture dropped a frame.
#
#   python3 arp_rate.py [--rate R --slack-ms S] NAME=NET/LEN=OWN=FILE...
#
# Why the slack: the pace allows at most burst + rate * W requests within any
# window W at the sender. The capture stamps a frame when it reaches the
# other end of the link, a little after it was sent; on a loaded machine a
# few milliseconds of softirq delay can bunch frames up, so that one second
# at the capture holds what left within a little more than a second. 100 ms
# covers that many times over and is still far below the fault: links on a
# pace each send the rate once per link (twice it on two links).
import argparse
import ipaddress
import sys
from collections import Counter

SECOND = 1000000000


def burst_of(rate):
    return min(max(rate // 10, 1), 256)


def most_within(times, window):
    most, j = 0, 0
    for i in range(len(times)):
        while j < len(times) and times[j] < times[i] + window:
            j += 1
        most = max(most, j - i)
    return most


def mean_rate(times):
    if len(times) < 2 or times[-1] == times[0]:
        return float(len(times))
    return (len(times) - 1) * SECOND / (times[-1] - times[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rate", type=int)
    parser.add_argument("--slack-ms", type=int, default=100)
    parser.add_argument("links", nargs="+")
    args = parser.parse_args()
    problems = []
    every = []
    lines = []
    for spec in args.links:
        name, net, own, path = spec.split("=", 3)
        network = ipaddress.ip_network(net)
        times, asked, drops = [], Counter(), None
        with open(path) as f:
            for line in f:
                first, second = line.split()
                if first == "drops":
                    drops = int(second)
                    continue
                times.append(int(first))
                asked[second] += 1
        times.sort()
        every += times
        if drops is None:
            problems.append(f"{name}: the capture is incomplete")
        elif drops:
            problems.append(f"{name}: the capture dropped {drops} frames")
        hosts = {str(h) for h in network.hosts()} - {own}
        stray = sorted(set(asked) - hosts, key=ipaddress.ip_address)
        if stray:
            problems.append(f"{name}: asked for {len(stray)} addresses that are no target "
                            f"there, such as {', '.join(stray[:4])}")
        missing = hosts - set(asked)
        if missing:
            problems.append(f"{name}: {len(missing)} of {len(hosts)} host addresses never asked")
        thrice = [a for a, n in asked.items() if n > 2]
        if thrice:
            problems.append(f"{name}: {len(thrice)} addresses asked more than twice, "
                            f"such as {thrice[0]} ({asked[thrice[0]]})")
        lines.append(f"  {name}: {len(times)} requests, at most {most_within(times, SECOND)} "
                     f"within a second, {mean_rate(times):.0f}/s on average")
    every.sort()
    peak = most_within(every, SECOND)
    span = (every[-1] - every[0]) / SECOND if every else 0.0
    lines.append(f"  all links: {len(every)} requests in {span:.2f} s, at most {peak} within a "
                 f"second, {mean_rate(every):.0f}/s on average")
    if args.rate:
        bound = burst_of(args.rate) + args.rate + args.rate * args.slack_ms // 1000
        lines.append(f"  bound: {bound} within a second (burst {burst_of(args.rate)}, rate "
                     f"{args.rate}, {args.slack_ms} ms of slack)")
        if peak > bound:
            problems.append(f"all links sent {peak} within a second, more than {bound}")
        # Under two seconds of sending, the peak says little about the rate.
        if span < 1.5:
            problems.append(f"the sweep sent for only {span:.2f} s")
    print("\n".join(lines))
    for problem in problems:
        print("problem:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
