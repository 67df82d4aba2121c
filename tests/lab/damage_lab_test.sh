#!/usr/bin/env bash
# zarvent-scan's device inventory when its file is damaged in the middle of
# a large file, and when the state path passes through links; as root and as
# nobody with unprivileged ICMP open and closed. Damage found while a scan
# records is said on the command line, what still reads is carried into the
# new file, and --changes and --fail-on-new exit 8 for an answer judged
# against a damaged file; the next scan answers as before. A linked home
# or state folder works; a link as the inventory's own folder is refused,
# with a message saying so, and nothing is made where it points.
# Usage: damage_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: damage_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 setpriv setcap

# The lab's devices have the largest MACs in the file: the last leaf of rows.
LAB_HOSTS="
1   02:5a:00:00:00:01  -                scanner
2   02:5a:00:00:00:02  ns.lab.example   dns
3   02:5a:00:00:00:03  -                echo
4   02:5a:00:00:00:04  -                echo
5   02:5a:00:00:00:05  -                echo
254 02:5a:00:00:00:fe  -                deafdns
"
lab_up_with_scanner "$scan_bin"
# A copy nobody can read.
spoil="$LAB_DIR/spoil_inventory.py"
cp "$(dirname "$0")/spoil_inventory.py" "$spoil" && chmod 644 "$spoil" || exit 1
fillers=3000
counts_line() { echo "新设备 $1 · 换地址 0 · 已离线 0"; }

# as: the user a round runs as (empty: root); state: that user's base folder.
scan_as() {  # XDG_STATE_HOME ARGS...: a scan of .3-.6 as that user; out, err, status
  local home=$1
  shift
  lab_reset
  ip netns exec "$LAB_NS" "${as[@]}" env XDG_STATE_HOME="$home" \
    "$scan" -n --timeout 500 "$@" "$P" 3 6 >"$out" 2>"$err"
  status=$?
}
expect() {  # NAME STATUS STDERR [LAST STDOUT LINE]
  local name=$1 want=$2 want_err=$3 got_err
  got_err=$(cat "$err")
  if [ "$status" -ne "$want" ]; then
    fail "$name" "exit status $status, not $want" "$(head -c 600 "$err")"
  elif [ "$got_err" != "$want_err" ]; then
    fail "$name" "stderr:" "$(diff <(echo "$want_err") <(echo "$got_err"))"
  elif [ $# -ge 4 ] && [ "$(tail -n 1 "$out")" != "$4" ]; then
    fail "$name" "last line of stdout: $(tail -n 1 "$out")" "not: $4"
  else
    pass "$name"
  fi
}

moved_aside() {  # XDG_STATE_HOME: the damaged file moved aside (no log files beside it)
  ls "$1"/zarvent/devices.db.bad-* 2>/dev/null
}

round() {  # LABEL: every row of this test as the round's user
  local label=$1 base home db aside total carried lost name
  base="$state/$label"
  "${as[@]}" mkdir -p "$base/var/home/u" "$base/elsewhere" || return 1
  "${as[@]}" ln -s var/home "$base/home" || return 1
  # The state folder behind two links: /home as on image-based desktops and
  # ~/.local itself.
  "${as[@]}" mkdir -p "$base/disk/local" && "${as[@]}" ln -s "$base/disk/local" "$base/var/home/u/.local" &&
    "${as[@]}" mkdir -p "$base/home/u/.local/state" || return 1
  home="$base/home/u/.local/state"
  db="$home/zarvent/devices.db"

  scan_as "$home" --changes --fail-on-new
  expect "$label: a state path through links: the first scan records, every device new (7)" 7 "" \
    "$(counts_line 3)"
  scan_as "$home" --changes --fail-on-new
  expect "$label: through links: the second scan knows every device (0)" 0 "" "$(counts_line 0)"
  check "$label: the file is where the links lead, 0600" \
    test "$(stat -c %a "$base/disk/local/state/zarvent/devices.db")" = 600

  # Damage in the middle of a large file, the lab's rows and the whole
  # address index: found while recording.
  read -r total carried lost < <("${as[@]}" /usr/bin/python3 "$spoil" "$db" $fillers rows-and-index)
  cp "$db" "$LAB_DIR/spoiled"
  echo "     $label: $total devices, $carried read back by SQLite's own lookups, lab devices lost: $lost"
  scan_as "$home" --changes --fail-on-new
  aside=$(moved_aside "$home")
  name="$label: damage found while recording: said, what reads carried, --fail-on-new exits 8, not 7"
  if [ -z "$aside" ] || [ -z "$lost" ]; then
    fail "$name" "no file aside ($aside) or no lab device lost by the damage ($lost)"
  else
    expect "$name" 8 "$(printf '设备记录文件已损坏，已移到：\n%s\n能读出的 %d 台设备已记入新建的设备清单，读不出的设备再次出现时算作新设备；旧文件没有删除。' "$aside" "$carried")" \
      "$(counts_line "$(echo "$lost" | wc -w)")"
    check "$label: the damaged file is kept as it was" cmp -s "$aside" "$LAB_DIR/spoiled"
  fi
  scan_as "$home" --changes --fail-on-new
  expect "$label: the scan after: every device known, nothing said (0)" 0 "" "$(counts_line 0)"
  ip netns exec "$LAB_NS" "${as[@]}" env XDG_STATE_HOME="$home" "$scan" --devices >"$out" 2>"$err"
  status=$?
  expect "$label: --devices: what was carried and the lab's devices" 0 "" \
    "共 $((carried + $(echo "$lost" | wc -w))) 台设备"

  # Damage to rows only: the address index carries every device over.
  "${as[@]}" rm -f "$home"/zarvent/devices.db.bad-*
  read -r total carried lost < <("${as[@]}" /usr/bin/python3 "$spoil" "$db" 0 rows)
  scan_as "$home" --changes
  aside=$(moved_aside "$home")
  expect "$label: rows damaged, the index whole: every device carried, none new, --changes exits 8" 8 \
    "$(printf '设备记录文件已损坏，已移到：\n%s\n能读出的 %d 台设备已记入新建的设备清单，读不出的设备再次出现时算作新设备；旧文件没有删除。' "$aside" "$total")" \
    "$(counts_line 0)"

  # The inventory's own folder a link: refused, the results all the same.
  "${as[@]}" mkdir -p "$base/linked" && "${as[@]}" ln -s "$base/elsewhere" "$base/linked/zarvent" || return 1
  scan_as "$base/linked" --fail-on-new
  expect "$label: the inventory's folder a link: refused with its reason, results shown, 8" 8 \
    "$(printf '设备记录文件或其所在的文件夹是符号链接，不会经由它读写：\n%s\n本次检测结果照常显示，但没有记入设备清单。' "$base/linked/zarvent")" \
    " 共4行,其中3个IP能Ping通"
  check "$label: nothing made where the folder's link points" test -z "$(ls -A "$base/elsewhere")"
}

as=()
state="$LAB_DIR/state-root"
mkdir -p "$state"
round root

setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
state="$LAB_NOBODY_STATE"
for range in "0 2147483647" "1 0"; do
  lab_exec sysctl -qw net.ipv4.ping_group_range="$range" || exit 1
  round "nobody-icmp-${range// /-}"
done
setcap -r "$LAB_DIR/zarvent-icmp-helper"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
