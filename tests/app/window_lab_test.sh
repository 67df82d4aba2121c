#!/usr/bin/env bash
# The main window scanning a LAN of network namespaces: real echo replies, a
# real DNS server, the kernel's neighbour table; then again with a DNS server
# that never answers, which must cost names only. Then on the names lab (hosts
# found late or on a resend, named by NetBIOS, mDNS or a punycode reverse
# name, MACs of the IEEE registry): the names, the vendor tooltips, and the
# window run by an ordinary user, who holds no capability while it scans.
# Last, hosts that drop ping but answer ARP, seen through the helper. After
# several of the window's scans, zarvent-scan scans the same range of the same
# lab from the same start and must list the same rows.
# Usage: window_lab_test.sh PATH/TO/tst_WindowInLab PATH/TO/zarvent-icmp-helper PATH/TO/zarvent-scan
#        (root; exits 77 to skip)
set -uo pipefail

test_bin=${1:?usage: window_lab_test.sh PATH/TO/tst_WindowInLab PATH/TO/zarvent-icmp-helper}
helper_bin=${2:?usage: window_lab_test.sh PATH/TO/tst_WindowInLab PATH/TO/zarvent-icmp-helper}
cli_bin=${3:?usage: window_lab_test.sh PATH/TO/tst_WindowInLab PATH/TO/zarvent-icmp-helper PATH/TO/zarvent-scan}
source "$(dirname "$0")/../lab/lab.sh"
lab_require dnsmasq python3 ss nft unshare nmbd avahi-daemon setpriv setcap getcap findmnt
if [ ! -r /usr/share/ieee-data/oui.csv ]; then
  echo "skipped: ieee-data is missing (the MAC vendors)"
  exit 77
fi

failed=0
nobody=65534

# scan NAME FIRST LAST [lab_expected option]: the window as root, from an
# empty neighbour table; its rows and each MAC cell's tooltip must be as
# expected. The rows it showed are kept for same_as_cli.
scan() {
  local name=$1
  shift
  expect "$name" "$@"
  scanned_first=$1 scanned_last=$2
  check "$name" lab_exec env QT_QPA_PLATFORM=offscreen "${row_env[@]}" "${scan_env[@]}" \
    ZARVENT_LAB_ROWS_OUT="$LAB_DIR/window-rows-$name" \
    ${ZARVENT_LAB_SHOT:+ZARVENT_LAB_SHOT=$ZARVENT_LAB_SHOT-$name.png} "$test_bin"
}

# same_as_cli NAME: after the window's scan NAME, zarvent-scan (as root, with
# the same echo path, from the same start) scans the same range and lists
# the same rows: hosts, states, names, MACs and counts. Both plan their scans
# alike, so the window's rows are no other than the command line's.
same_as_cli() {
  local name=$1
  check "$name-cli" cli_lists_window_rows "$name"
}

cli_lists_window_rows() {
  local name=$1
  if ! lab_exec env "${scan_env[@]}" "$cli_bin" --no-record "$LAB_PREFIX" "$scanned_first" \
      "$scanned_last" >"$LAB_DIR/cli-rows-$name"; then
    echo "zarvent-scan failed"
    return 1
  fi
  diff -u --label window "$LAB_DIR/window-rows-$name" --label zarvent-scan "$LAB_DIR/cli-rows-$name"
}

# scan_as_nobody NAME GROUPS CHANNEL FIRST LAST: the window's copy run by the
# user nobody with ping_group_range GROUPS in the scanner's namespace; its
# echo path must be CHANNEL (Helper: the sweeps of the helper's copy next to
# it; Datagram), it must hold no capability during the scan, and the helper's
# process must be shut to it.
scan_as_nobody() {
  local name=$1 groups=$2 channel=$3
  shift 3
  if [ -n "$no_caps_reason" ]; then
    echo "skip $name: $no_caps_reason"
    return 0
  fi
  expect "$name" "$@"
  if ! lab_exec sysctl -qw net.ipv4.ping_group_range="$groups"; then
    echo "FAIL $name: could not set ping_group_range"
    failed=1
    return
  fi
  check "$name" lab_exec setpriv --reuid=$nobody --regid=$nobody --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$nobody_home" XDG_RUNTIME_DIR="$nobody_home/run" \
    QT_QPA_PLATFORM=offscreen "${row_env[@]}" ZARVENT_LAB_CHANNEL="$channel" \
    ZARVENT_LAB_NO_CAPABILITIES=1 "$progs/tst_WindowInLab"
  lab_exec sysctl -qw net.ipv4.ping_group_range="1 0"
}

# expect NAME FIRST LAST [lab_expected option]: writes what the list must
# show (rows and counts; each row's address and vendor tooltip; each row's
# kind line from lab_kind: the hosts are asked even when the DNS server is
# silent), readable by nobody, and sets row_env to the test program's
# environment for that range.
expect() {
  local name=$1 first=$2 last=$3 option=${4:-}
  local rows="$LAB_DIR/expected-$name" vendors="$LAB_DIR/vendors-$name" n vendor
  local kinds="$LAB_DIR/kinds-$name"
  lab_expected "$LAB_PREFIX" "$first" "$last" $option >"$rows"
  for ((n = first; n <= last; n++)); do
    vendor=
    if [ "${LAB_PRESENT[$n]:-0}" = 1 ]; then
      vendor=${lab_vendor[$n]:-}
      [ "${LAB_MAC_LOCAL[$n]:-0}" = 1 ] && vendor=本地管理地址（随机或私有MAC）
    fi
    printf '%s.%d\t%s\n' "$LAB_PREFIX" "$n" "$vendor"
  done >"$vendors"
  for ((n = first; n <= last; n++)); do
    printf '%s.%d\t%s\n' "$LAB_PREFIX" "$n" "${lab_kind[$n]:-}"
  done >"$kinds"
  chmod 644 "$rows" "$vendors" "$kinds"
  row_env=(ZARVENT_LAB_PREFIX="$LAB_PREFIX" ZARVENT_LAB_FIRST="$first" ZARVENT_LAB_LAST="$last"
           ZARVENT_LAB_EXPECTED="$rows" ZARVENT_LAB_VENDORS="$vendors" ZARVENT_LAB_KINDS="$kinds")
}

# check NAME CMD...: from an empty neighbour table (and lossy hosts that drop
# the first request again), CMD passes; its output is shown when it does not.
check() {
  local name=$1 drops fulls
  shift
  lab_reset || { echo "FAIL $name: could not reset the lab"; failed=1; return; }
  if [ "${#prepare[@]}" -gt 0 ] && ! "${prepare[@]}"; then
    echo "FAIL $name: could not prepare the neighbour table"
    failed=1
    return
  fi
  drops=$(lab_backlog_drops)
  fulls=$(lab_neighbour_table_fulls)
  if "$@" >"$LAB_DIR/$name.log" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    sed 's/^/     /' "$LAB_DIR/$name.log" | head -n 60
    echo "     meanwhile frames the kernel dropped on a full input backlog: $(($(lab_backlog_drops) - drops)),"
    echo "     neighbour entries it refused on a full table: $(($(lab_neighbour_table_fulls) - fulls))"
    failed=1
  fi
}

# scan_env: more of the window's environment for scan; prepare: a command
# run on the neighbour table after each reset.
scan_env=()
prepare=()

# The lab with plain hosts, all of them with locally administered MACs.
declare -A lab_vendor=() lab_kind=()
if ! lab_up; then
  echo "could not build the lab"
  exit 1
fi
scan names 0 40
same_as_cli names
lab_dns deaf
scan deaf-dns 0 12 --no-names
lab_down

# The names lab.
LAB_HOSTS=$LAB_NAMES_HOSTS
for n in "${!LAB_NAMES_VENDOR[@]}"; do lab_vendor[$n]=${LAB_NAMES_VENDOR[$n]}; done
# nmbd registers the workstation and file server names of a Windows computer.
for n in 50 52 54; do lab_kind[$n]="设备类型：电脑（NetBIOS：工作站、文件服务器）"; done
if ! lab_up; then
  echo "could not build the names lab"
  exit 1
fi
scan names-lab 1 70
same_as_cli names-lab
lab_dns deaf
scan names-lab-deaf-dns 1 70 --no-names
lab_dns real

# For nobody, in the current lab's folder: copies of the test program and
# the helper in one folder, only the helper's copy with cap_net_raw; a home
# and a runtime folder of its own.
prepare_for_nobody() {
  progs="$LAB_DIR/progs"
  nobody_home="$LAB_DIR/home"
  no_caps_reason=
  if ! { chmod 755 "$LAB_DIR" && mkdir -m 755 "$progs" && cp "$test_bin" "$progs/tst_WindowInLab" &&
         cp "$helper_bin" "$progs/zarvent-icmp-helper" &&
         chmod 755 "$progs/tst_WindowInLab" "$progs/zarvent-icmp-helper" &&
         mkdir -p "$nobody_home/run" && chmod 700 "$nobody_home" "$nobody_home/run" &&
         chown -R $nobody:$nobody "$nobody_home"; }; then
    echo "FAIL could not prepare the folders for the user nobody"
    exit 1
  fi
  # A file system mounted nosuid ignores file capabilities on exec.
  if ! setcap cap_net_raw+ep "$progs/zarvent-icmp-helper" 2>/dev/null ||
     ! getcap "$progs/zarvent-icmp-helper" | grep -q cap_net_raw; then
    no_caps_reason="the file system of $progs keeps no file capabilities"
  elif findmnt -no OPTIONS --target "$progs" | tr , '\n' | grep -qx nosuid; then
    no_caps_reason="$progs is on a file system mounted nosuid, which ignores file capabilities"
  fi
}
prepare_for_nobody
scan_as_nobody nobody-helper "1 0" Helper 1 70
scan_as_nobody nobody-datagram "0 2147483647" Datagram 1 70
lab_down
lab_kind=()

# The kinds lab: the kind line in the tooltip, from the services a printer's
# and a TV's avahi-daemon publish and a Windows computer's NetBIOS names.
LAB_HOSTS=$LAB_KIND_HOSTS
lab_vendor=()
lab_kind=([70]="设备类型：打印机（_ipp._tcp, _printer._tcp）"
          [71]="设备类型：电视/媒体（_airplay._tcp, _googlecast._tcp）"
          [72]="设备类型：电脑（NetBIOS：工作站、文件服务器）")
if ! lab_up; then
  echo "could not build the kinds lab"
  exit 1
fi
scan kinds-lab 70 74
same_as_cli kinds-lab
lab_down
lab_kind=()

# The presence lab through the helper, which asks by ARP: hosts that drop
# ping show the third icon and its tooltip, also where their entries were
# STALE before the scan (the kernel would not have asked them again). The
# address with two holders stays out of the range: its MAC cell is whichever
# answered the echo.
LAB_HOSTS=$LAB_PRESENCE_HOSTS
lab_vendor=()
if ! lab_up; then
  echo "could not build the presence lab"
  exit 1
fi
stale_silent_hosts() { lab_stale 20 && lab_stale 21; }
scan_env=(ZARVENT_ICMP_SOCKET=helper ZARVENT_LAB_CHANNEL=Helper)
scan presence-helper 3 21
prepare=(stale_silent_hosts)
scan presence-helper-stale 3 21
same_as_cli presence-helper-stale
scan_env=()
# And for nobody through the helper's copy with its capability.
prepare_for_nobody
scan_as_nobody presence-nobody-helper-stale "1 0" Helper 3 21
prepare=()
exit $failed
