#!/usr/bin/env bash
# A lab scan's --output killed by SIGKILL at moments of its export (once the
# results are printed, the export is all that is left), as root and as
# nobody with unprivileged ICMP open and closed (then through a setcap'd copy
# of the helper): the target is the old file or the whole new workbook,
# TMPDIR holds nothing, and beside the target lies at most a whole
# .zarvent-export-<16 hex>.tmp (the instant of the replacement, as the
# README says). Then --devices --output writes the devices the scans recorded.
# Usage: export_lab_test.sh PATH/TO/zarvent-scan     (root; exits 77 to skip)
set -uo pipefail

scan_bin=${1:?usage: export_lab_test.sh PATH/TO/zarvent-scan}
source "$(dirname "$0")/lab.sh"
lab_require dnsmasq python3 setpriv setcap

lab_up_with_scanner "$scan_bin"
kills=${EXPORT_LAB_KILLS:-6}
first=0 last=40

# python3 is Debian's, with openpyxl.
whole_workbook() { /usr/bin/python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z: sys.exit(1 if z.testzip() else 0)' "$1" 2>/dev/null; }
# The first column of a workbook's rows below the header, one a line.
first_column() { /usr/bin/python3 -c 'import sys, openpyxl
for row in list(openpyxl.load_workbook(sys.argv[1]).active.values)[1:]: print(row[0])' "$1"; }

# The lab's MACs that the scans of 0-40 record (present hosts and the
# scanner itself), sorted.
present_macs() {
  local n
  for n in "${LAB_NUMBERS[@]}"; do
    [ "$n" -le "$last" ] && [ "${LAB_PRESENT[$n]}" = 1 ] && echo "${LAB_IFACE_MAC[$n]}"
  done | sort
}

setcap cap_net_raw+ep "$LAB_DIR/zarvent-icmp-helper" || exit 1
old="$LAB_DIR/old"
printf 'the previous export\r\n' >"$old"
chmod 644 "$old"

for who in "root" "nobody 0 2147483647" "nobody 1 0"; do
  read -r user range <<<"$who"
  tag=${user}${range:+-${range// /-}}
  name="$user${range:+, ping_group_range $range}"
  if [ "$user" = nobody ]; then
    lab_exec sysctl -qw net.ipv4.ping_group_range="$range" || exit 1
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_STATE_HOME="$LAB_NOBODY_STATE")
  else
    as=(env)
  fi
  folder="$LAB_DIR/export-$tag" tmpdir="$LAB_DIR/tmp-$tag"
  mkdir -m 700 "$folder" "$tmpdir" && chown "$user" "$folder" "$tmpdir" || exit 1
  target="$folder/hosts.xlsx"

  # A scan that records, then the inventory written to a file.
  lab_reset
  ip netns exec "$LAB_NS" "${as[@]}" TMPDIR="$tmpdir" "$scan" --timeout 500 "$P" $first $last \
    --output "$target" >"$out" 2>"$err"
  status=$?
  if [ "$status" -ne 0 ] || ! whole_workbook "$target"; then
    fail "$name: a scan's --output writes a workbook" "exit status $status" "$(head -c 400 "$err")"
  else
    pass "$name: a scan's --output writes a workbook"
  fi
  ip netns exec "$LAB_NS" "${as[@]}" TMPDIR="$tmpdir" "$scan" --devices \
    --output "$folder/devices.xlsx" >"$out" 2>"$err"
  status=$?
  got=$(first_column "$folder/devices.xlsx" 2>&1 | sort)
  if [ "$status" -ne 0 ] || [ "$got" != "$(present_macs)" ]; then
    fail "$name: --devices --output writes the recorded devices" "exit status $status" \
      "$(head -c 400 "$err")" "got: $got" "want: $(present_macs)"
  else
    pass "$name: --devices --output writes the recorded devices"
  fi

  # Killed at moments of the export.
  kept=0 replaced=0 leftWhole=0 problems=()
  for ((k = 0; k < kills; k++)); do
    cp "$old" "$target" && chown "$user" "$target"
    rm -f "$out"
    lab_reset
    # Started as a plain command: its pid is the scan's own.
    ip netns exec "$LAB_NS" "${as[@]}" TMPDIR="$tmpdir" "$scan" -n --no-record --timeout 300 \
      "$P" $first $last --output "$target" >"$out" 2>"$err" &
    pid=$!
    # The results are printed just before the export begins.
    deadline=$((SECONDS + 30))
    while [ ! -s "$out" ] && kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do :; done
    sleep "0.00$((k % 6))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ -s "$out" ] || problems+=("round $k: no results before the kill")
    [ -z "$(ls -A "$tmpdir")" ] || problems+=("round $k: TMPDIR holds $(ls -A "$tmpdir")")
    rm -rf "${tmpdir:?}"/* "$tmpdir"/.[!.]*
    for left in "$folder"/.[!.]* "$folder"/*; do
      [ -e "$left" ] || continue
      case ${left##*/} in hosts.xlsx | devices.xlsx) continue ;; esac
      if [[ ${left##*/} =~ ^\.zarvent-export-[0-9a-f]{16}\.tmp$ ]] && whole_workbook "$left"; then
        leftWhole=$((leftWhole + 1))
      else
        problems+=("round $k: left ${left##*/}")
      fi
      rm -f "$left"
    done
    if cmp -s "$target" "$old"; then
      kept=$((kept + 1))
    elif whole_workbook "$target"; then
      replaced=$((replaced + 1))
    else
      problems+=("round $k: the target is neither the old file nor a whole workbook")
    fi
  done
  if [ ${#problems[@]} -gt 0 ]; then
    fail "$name: exports killed by SIGKILL" "${problems[@]}"
  else
    pass "$name: $kills exports killed by SIGKILL: old file kept $kept, new file whole $replaced, whole temporary file left $leftWhole"
  fi
done
setcap -r "$LAB_DIR/zarvent-icmp-helper"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
