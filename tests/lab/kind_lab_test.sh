#!/usr/bin/env bash
# zarvent-scan on a lab LAN whose hosts say what they are: a printer and a TV
# by the DNS-SD services their avahi-daemon publishes, a Windows computer by
# its NetBIOS names, an mDNS host without services and a plain host (both of
# unknown kind). The kind and services in JSON, CSV and --vendor's text; -n
# asks nobody and knows no kind.
# Usage: kind_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: kind_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 ss unshare nmbd avahi-daemon dig setpriv setcap

LAB_HOSTS=$LAB_KIND_HOSTS
lab_up_with_scanner "$scan_bin"

# The lab's own answers first, so that a failing scan is not blamed on it.
seen=$(lab_exec timeout 10 dig +short +time=2 +tries=2 -p 5353 "@$P.70" _services._dns-sd._udp.local PTR 2>&1)
if grep -qx '_ipp._tcp.local.' <<<"$seen" && grep -qx '_printer._tcp.local.' <<<"$seen"; then
  pass "lab: the printer's avahi lists its service types"
else
  fail "lab: the printer's avahi lists its service types" "$seen"
fi

run() {
  lab_reset
  lab_exec "$scan" "$@" >"$out" 2>"$err"
  status=$?
}

run --format json "$P.70-$P.74"
lab_check_json "json: kind and services from DNS-SD and NetBIOS; unknown without them" '
want = {70: ("printer", ["_http._tcp", "_ipp._tcp", "_printer._tcp"]),
        71: ("media", ["_airplay._tcp", "_googlecast._tcp"]),
        72: ("computer", []), 73: (None, []), 74: (None, [])}
for n, (kind, services) in want.items():
    assert (h[n]["kind"], sorted(h[n]["services"])) == (kind, services), (n, h[n])
assert h[70]["name"] == "office-printer.local" and h[72]["name"] == "WINPC-72", (h[70], h[72])
'

run --format csv "$P.70-$P.74"
if [ "$status" -eq 0 ] && python3 - "$out" <<'PY'
import csv, sys
rows = {r["address"].rsplit(".", 1)[1]: r for r in csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8"))}
assert list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))[0][11:14] == ["conflict", "kind", "services"]
assert rows["70"]["kind"] == "printer" and "_ipp._tcp" in rows["70"]["services"].split(" "), rows["70"]
assert (rows["73"]["kind"], rows["73"]["services"]) == ("", ""), rows["73"]
PY
then
  pass "csv: kind and services columns"
else
  fail "csv: kind and services columns" "$(head -c 1200 "$out")"
fi

run --vendor "$P.70-$P.74"
kinds=$(cut -f 2,7 "$out" | grep '^10\.')
wanted=$(printf '%s\t%s\n' "$P.70" 打印机 "$P.71" 电视/媒体 "$P.72" 电脑 "$P.73" "" "$P.74" "")
if [ "$status" -eq 0 ] && [ "$kinds" = "$wanted" ]; then
  pass "--vendor: the kind beside the maker"
else
  fail "--vendor: the kind beside the maker" "wanted:" "$wanted" "saw:" "$kinds"
fi

run -n --format json "$P.70-$P.74"
lab_check_json "-n: nobody asked, no kind" '
for n in range(70, 75):
    assert h[n]["answered"] and h[n]["kind"] is None and h[n]["services"] == [], (n, h[n])
'

# --- An ordinary user, with the helper installed as the package installs it
# (cap_net_raw on the file): unprivileged ICMP open (Debian 13, Ubuntu,
# Fedora: the datagram socket) and closed (Debian 12: the helper). The kinds
# are the same as root's on every path.
setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
for range in "0 2147483647" "1 0"; do
  lab_exec sysctl -qw net.ipv4.ping_group_range="$range" || exit 1
  lab_reset
  lab_exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env XDG_STATE_HOME="$LAB_NOBODY_STATE" "$scan" --format json "$P.70-$P.74" >"$out" 2>"$err"
  status=$?
  lab_check_json "nobody, ping_group_range $range: kind and services as root's" '
want = {70: "printer", 71: "media", 72: "computer", 73: None, 74: None}
for n, kind in want.items():
    assert h[n]["answered"] and h[n]["kind"] == kind, (n, h[n])
assert "_ipp._tcp" in h[70]["services"] and "_googlecast._tcp" in h[71]["services"], (h[70], h[71])
'
done
setcap -r "$LAB_DIR/zarvent-icmp-helper"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
