#!/usr/bin/env bash
# The command-line scanner as a user runs it: exit statuses, messages, export.
# Scans run in a network namespace of their own with loopback only.
set -u
scanner=$1
pass=0 fail=0
# Its own device inventory, never the real home's.
state=$(mktemp -d)
export XDG_STATE_HOME=$state
trap 'rm -rf "$state"' EXIT
check() {  # name, condition result
  if [ "$2" = 0 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL: $1"; fi
}
expect_bad_input() {  # message, args...
  local want=$1; shift
  local err rc
  err=$("$scanner" "$@" 2>&1 >/dev/null); rc=$?
  [ "$rc" = 2 ] && [ "$err" = "$want" ]
  check "$want for [$*] (got $rc: $err)" $?
}
expect_bad_input "IP地址不能为空!" "" 1 2
expect_bad_input "IP后缀地址不能为空!" 10.0.0 " " 2
expect_bad_input "请输入数字!" 10.0.0 a1 5
expect_bad_input "请输入数字!" 10.0.0 1 +5
expect_bad_input "请输入合法的IP地址!" 10.0.0 256 300
expect_bad_input "请输入合法的IP地址!" 10.0 1 2
expect_bad_input "结束IP地址应大于起始IP地址!" 10.0.0 20 10

"$scanner" --help | grep -q "用法: zarvent-scan"; check "--help" $?
# Bad targets: status 2 and a message naming the text, before anything is sent.
for bad in 10.1.2.0/33 300 1.2.3 10.1.2.9-10.1.2.1 gateway.lab 10.1.2.1, 010.1.2.3; do
  err=$("$scanner" "$bad" 2>&1 >/dev/null); rc=$?
  [ "$rc" = 2 ] && echo "$err" | grep -qF -- "${bad%,}"
  check "bad target $bad exits 2 naming it (got $rc: $err)" $?
done
err=$("$scanner" 10.0.0.0/15 2>&1 >/dev/null); rc=$?
[ "$rc" = 2 ] && echo "$err" | grep -q "/16"; check "more than a /16 exits 2 (got $rc: $err)" $?
"$scanner" --bogus 1 2 3 >/dev/null 2>&1; [ $? = 2 ]; check "unknown option exits 2" $?

# The device inventory without a scan.
out=$("$scanner" --devices 2>&1); rc=$?
[ "$rc" = 0 ] && [ "$out" = "共 0 台设备" ]; check "--devices of a new inventory (got $rc: $out)" $?
[ "$(stat -c %a "$state/zarvent/devices.db")" = 600 ]; check "the inventory file is 0600" $?
out=$("$scanner" --devices --format json); check "--devices --format json exits 0" $?
[ "$out" = '{"devices":[]}' ]; check "--devices --format json: $out" $?
# --devices --output: listed as before, and written as a scan's --output is.
exports=$(mktemp -d)
out=$("$scanner" --devices --output "$exports/d.txt"); rc=$?
[ "$rc" = 0 ] && [ "$out" = "共 0 台设备" ]; check "--devices --output still lists (got $rc: $out)" $?
printf 'mac|address|name|name_source|vendor|first_seen|last_seen|label|note|\r\n' | cmp -s - "$exports/d.txt"
check "--devices --output .txt holds the fields' header" $?
"$scanner" --devices --format csv -o "$exports/d.xlsx" >/dev/null; rc=$?
[ "$rc" = 0 ] && [ "$(head -c 2 "$exports/d.xlsx")" = PK ]; check "--devices -o .xlsx writes a workbook (got $rc)" $?
"$scanner" --devices --output "$exports/d.xls" >/dev/null; rc=$?
[ "$rc" = 0 ] && [ -s "$exports/d.xls" ]; check "--devices --output .xls writes a workbook (got $rc)" $?
err=$("$scanner" --devices --output "$exports/missing/d.xlsx" 2>&1 >/dev/null); rc=$?
[ "$rc" = 4 ] && echo "$err" | grep -qF "$exports/missing/d.xlsx" && [ ! -e "$exports/missing" ]
check "--devices --output into a missing folder exits 4 naming it (got $rc: $err)" $?
rm -rf "$exports"
err=$("$scanner" --forget 00-1B-21-0A-0B-0C 2>&1 >/dev/null); rc=$?
[ "$rc" = 2 ] && [ "$err" = "设备清单中没有Mac地址为 00-1B-21-0A-0B-0C 的设备" ]
check "--forget of an unknown device exits 2 (got $rc: $err)" $?
# A damaged file is kept under another name and a new inventory begun.
head -c 3000 /dev/urandom > "$state/garbage"
rm -f "$state/zarvent/devices.db"*
cp "$state/garbage" "$state/zarvent/devices.db"
err=$("$scanner" --devices 2>&1 >/dev/null); rc=$?
aside=$(ls "$state"/zarvent/devices.db.bad-* 2>/dev/null)
[ "$rc" = 0 ] && [ -n "$aside" ] && cmp -s "$aside" "$state/garbage" &&
  [ "$err" = "$(printf '设备记录文件已损坏，已移到：\n%s\n并新建了设备清单；旧文件没有删除。' "$aside")" ]
check "a damaged inventory is moved aside whole (got $rc: $err)" $?
# A state folder that cannot be made: status 8 where the answer needs it.
err=$(XDG_STATE_HOME=$state/garbage "$scanner" --devices 2>&1 >/dev/null); rc=$?
[ "$rc" = 8 ] && [ "$err" = "$(printf '设备记录文件无法读取：\n%s\n路径中有一项不是文件夹' "$state/garbage/zarvent")" ]
check "--devices with no usable state folder exits 8 (got $rc: $err)" $?
# Damage in the middle of a large file, found by --devices: said, every
# device carried into the new file (the address index holds the rows lost),
# status 8 for a list read from a damaged file; the next list is whole.
rm -f "$state/zarvent/devices.db"*
"$scanner" --devices >/dev/null
/usr/bin/python3 - "$state/zarvent/devices.db" <<'PY'
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.executemany("INSERT INTO devices (mac, address, name, name_source, vendor, first_seen, last_seen)"
                " VALUES (?, ?, 'a-host-with-a-longer-name', 1, '', 1000, 2000)",
                [(bytes([0, 0x22, 0, 0, i // 256, i % 256]), "10.1.%d.%d" % (i // 256, i % 256))
                 for i in range(3000)])
con.commit()
leaves = [r[0] for r in con.execute("SELECT pageno FROM dbstat WHERE name = 'devices'"
                                    " AND pagetype = 'leaf' ORDER BY path")]
size = con.execute("PRAGMA page_size").fetchone()[0]
con.close()
with open(sys.argv[1], "r+b") as f:
    f.seek((leaves[len(leaves) // 2] - 1) * size)
    f.write(b"\x5a" * size)
PY
cp "$state/zarvent/devices.db" "$state/spoiled"
out=$("$scanner" --devices 2>"$state/err"); rc=$?
err=$(cat "$state/err")
# One file aside: no log files of the damaged one beside it.
aside=$(ls "$state"/zarvent/devices.db.bad-* 2>/dev/null)
[ "$rc" = 8 ] && [ "$(echo "$out" | tail -n 1)" = "共 3000 台设备" ] && cmp -s "$aside" "$state/spoiled" &&
  [ "$err" = "$(printf '设备记录文件已损坏，已移到：\n%s\n能读出的 3000 台设备已记入新建的设备清单，读不出的设备再次出现时算作新设备；旧文件没有删除。' "$aside")" ]
check "damage found by --devices: said, carried over, status 8 (got $rc: $err)" $?
out=$("$scanner" --devices 2>&1); rc=$?
[ "$rc" = 0 ] && [ "$(echo "$out" | tail -n 1)" = "共 3000 台设备" ]
check "the list after the damage: whole, nothing said (got $rc)" $?

# The state path through links: a linked state folder (or home) works; a
# link as the inventory's folder or file is refused, saying so, and makes
# nothing where it points.
mkdir -p "$state/real" "$state/elsewhere"
ln -s real "$state/linked"
out=$(XDG_STATE_HOME=$state/linked "$scanner" --devices 2>&1); rc=$?
[ "$rc" = 0 ] && [ "$out" = "共 0 台设备" ] && [ -f "$state/real/zarvent/devices.db" ]
check "--devices through a linked state folder (got $rc: $out)" $?
mkdir -p "$state/folder-link" "$state/file-link/zarvent"
ln -s "$state/elsewhere" "$state/folder-link/zarvent"
ln -s "$state/elsewhere/devices.db" "$state/file-link/zarvent/devices.db"
for link in "$state/folder-link/zarvent" "$state/file-link/zarvent/devices.db"; do
  err=$(XDG_STATE_HOME=${link%/zarvent*} "$scanner" --devices 2>&1 >/dev/null); rc=$?
  [ "$rc" = 8 ] && [ -z "$(ls -A "$state/elsewhere")" ] &&
    [ "$err" = "$(printf '设备记录文件或其所在的文件夹是符号链接，不会经由它读写：\n%s' "$link")" ]
  check "a link as $link is refused, saying so, status 8 (got $rc: $err)" $?
done

for spelling in --version -V; do
  out=$("$scanner" $spelling); rc=$?
  [ "$rc" = 0 ] && [[ "$out" =~ ^zarvent-scan\ [0-9]+\.[0-9]+\.[0-9]+$ ]]
  check "$spelling prints the name and version (got $rc: $out)" $?
done
err=$("$scanner" --interface eth0 --devices 2>&1 >/dev/null); rc=$?
[ "$rc" = 2 ] && echo "$err" | grep -q "^选项 --interface 只能与 --wake 一起使用$"
check "--interface without --wake exits 2 (got $rc: $err)" $?

if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  tmp=$(mktemp -d); trap 'rm -rf "$tmp" "$state"' EXIT
  # --wake for a MAC never seen, in a namespace of its own: with loopback
  # only there is no network to send on; on a veth pair's /24 (and a /30
  # beside it, refused) the packet goes to the /24, and the line says so.
  wake_in() {  # SETUP ARGS...: status, then stdout and stderr
    unshare -n sh -c 'ip link set lo up && eval "$1" && shift && "$@"' sh "$1" "$scanner" \
      --wake 00-1b-21-0a-0b-0c "${@:2}"
  }
  out=$(wake_in true 2>&1); rc=$?
  [ "$rc" = 2 ] && [ "$out" = "无法唤醒：本机没有可以广播唤醒包的IPv4网络（已启用且不是环回的接口）；未发送唤醒包" ]
  check "--wake for an unknown MAC with loopback only exits 2 (got $rc: $out)" $?
  veths='ip link add v0 type veth peer name v1 && ip addr add 10.99.0.1/24 dev v0 &&
    ip addr add 10.99.1.1/30 dev v1 && ip link set v0 up && ip link set v1 up &&
    ip link add v2 type veth peer name v3'
  out=$(wake_in "$veths" 2>"$tmp/err"); rc=$?
  [ "$rc" = 0 ] && [ "$out" = "已向网络 10.99.0.0/24（v0）广播唤醒包 (00-1B-21-0A-0B-0C)" ] && [ ! -s "$tmp/err" ]
  check "--wake for an unknown MAC goes to the one network with a broadcast (got $rc: $out $(cat "$tmp/err"))" $?
  for row in "v0|0|已向网络 10.99.0.0/24（v0）广播唤醒包 (00-1B-21-0A-0B-0C)" \
    "v1|2|无法唤醒：网络接口 v1 上没有可以广播唤醒包的IPv4网络；网络 10.99.1.0/30（v1）是点对点链路（前缀 /30 或更长），没有可用的广播地址；未发送唤醒包" \
    "v2|2|无法唤醒：网络接口 v2 没有启用；未发送唤醒包" \
    "lo|2|无法唤醒：lo 是环回接口，唤醒包不会离开本机；未发送唤醒包" \
    "v9|2|无法唤醒：本机没有名为 v9 的网络接口；未发送唤醒包"; do
    IFS='|' read -r name want says <<<"$row"
    out=$(wake_in "$veths" --interface "$name" 2>&1); rc=$?
    [ "$rc" = "$want" ] && [ "$out" = "$says" ]
    check "--wake --interface $name: $want (got $rc: $out)" $?
  done
  # Loopback answers every 127.x address once it is up.
  out=$(unshare -n sh -c 'ip link set lo up && "$0" --timeout 200 127.0.0 1 3 --output "$1"' "$scanner" "$tmp/r.txt")
  check "scan exits 0" $?
  want=$(printf '1\t127.0.0.1\t连接成功\tlocalhost\t无\n')
  [ "$(echo "$out" | head -n1 | cut -f1-3)" = "$(echo "$want" | cut -f1-3)" ]; check "first row: $out" $?
  [ "$(echo "$out" | tail -n1)" = " 共3行,其中3个IP能Ping通" ]; check "count line" $?
  printf '1|127.0.0.1|' > "$tmp/want"
  head -c 12 < <(sed -n 2p "$tmp/r.txt") | cmp -s - "$tmp/want"; check "export second line" $?
  [ "$(wc -l < "$tmp/r.txt")" = 4 ]; check "export has header + 3 rows" $?

  # A read-only state folder: the results all the same, a message, status 0;
  # 8 with --fail-on-new, whose answer needs the inventory.
  for extra in "" --fail-on-new; do
    out=$(unshare -n -m sh -c 'ip link set lo up && mount --bind "$1" "$1" &&
      mount -o remount,bind,ro "$1" && "$0" --timeout 200 $2 127.0.0 1 3 2>"$1.err"' \
      "$scanner" "$state" "$extra"); rc=$?
    err=$(cat "$state.err"); rm -f "$state.err"
    want=0; [ -n "$extra" ] && want=8
    [ "$rc" = "$want" ] && [ "$(echo "$out" | tail -n1)" = " 共3行,其中3个IP能Ping通" ] &&
      [ "$err" = "$(printf '设备记录文件或其文件夹不可写（只读或没有权限）：\n%s\n文件系统是只读的\n本次检测结果照常显示，但没有记入设备清单。' "$state/zarvent/devices.db")" ]
    check "read-only state folder $extra: results, message, status $want (got $rc: $err)" $?
  done

  # Targets as scripts write them, and output for scripts.
  out=$(unshare -n sh -c 'ip link set lo up && "$0" --format json 127.0.0.1,127.0.0.2 10.9.9.9 127.0.0.2-127.0.0.3' "$scanner")
  check "target list scan exits 0" $?
  echo "$out" | /usr/bin/python3 -c '
import json, sys
d = json.load(sys.stdin)
addrs = [h["address"] for h in d["hosts"]]
assert addrs == ["10.9.9.9", "127.0.0.1", "127.0.0.2", "127.0.0.3"], addrs
h = d["hosts"][1]
assert h["answered"] is True and h["state"] == "连接成功" and h["name"] == "localhost", h
assert isinstance(h["rtt_ms"], float), h
assert h["kind"] is None and h["services"] == [], h
assert d["hosts"][0]["answered"] is False and d["hosts"][0]["rtt_ms"] is None
assert d["answered"] == 3 and d["total"] == 4, d
'; check "json document: $out" $?
  out=$(unshare -n sh -c 'ip link set lo up && "$0" --format csv --alive 10.9.9.9 127.0.0.1' "$scanner")
  [ "$out" = "$(printf 'address,answered,state,name,mac,vendor,rtt_ms,present,name_source,mac_local,macs,conflict,kind,services,first_seen,last_seen,new,previous_address\r\n')"$'\n'"$(echo "$out" | sed -n 2p)" ] &&
    echo "$out" | sed -n 2p | grep -q '^127.0.0.1,true,连接成功,localhost,,,[0-9.]*,true,resolver,false,,false,,,,,false,.$'
  check "csv with --alive: header and the one answering host: $out" $?

  # Capabilities are gone once the socket is open: the scan holds none.
  capeff=$(unshare -n sh -c 'sysctl -qw net.ipv4.icmp_echo_ignore_all=1; ip link set lo up; "$0" --timeout 3000 --retries 0 127.0.0.1 >/dev/null & pid=$!; i=0; while [ $i -lt 50 ] && ! grep -q "CapEff:.*0000000000000000" /proc/$pid/status; do sleep 0.05; i=$((i + 1)); done; grep CapEff /proc/$pid/status; wait $pid' "$scanner")
  [ "$(echo "$capeff" | awk '{print $2}')" = 0000000000000000 ]; check "running scan holds no capability: $capeff" $?

  # Loopback down: nothing answers, nothing crashes.
  out=$(unshare -n "$scanner" 127.0.0 1 2); check "unreachable scan exits 0" $?
  [ "$(echo "$out" | grep -c 网络断开)" = 2 ]; check "both unreachable" $?

  # The address probed is the one the checks read; the row shows it as typed.
  # (0127 read the classic way would be octal: 87.0.0.1, which nobody answers.)
  out=$(unshare -n sh -c 'ip link set lo up && "$0" --timeout 500 0127.0.0 1 1 && "$0" --timeout 500 +127.0.0 2 2' "$scanner")
  check "typed prefixes exit 0" $?
  echo "$out" | grep -q "^1	0127.0.0.1	连接成功	"; check "0127.0.0 pings 127.0.0.1: $out" $?
  echo "$out" | grep -q "^1	+127.0.0.2	连接成功	"; check "+127.0.0 pings 127.0.0.2: $out" $?

  # Local resources that run out end the scan with the reason, status 5,
  # never with a result: as an ordinary user, whom the limits bind. A user id
  # of these rows alone: a process limit counts every process of the user, and
  # other tests run beside this one as nobody.
  limited=64511
  as_user() {  # limit command, scanner args...
    local limit=$1; shift
    # LeakSanitizer needs a thread of its own at exit, which the limits deny.
    export ASAN_OPTIONS=detect_leaks=0
    unshare -n sh -c 'ip link set lo up; sysctl -qw net.ipv4.ping_group_range="0 2147483647"; '"$limit"'; exec setpriv --reuid='"$limited"' --regid='"$limited"' --clear-groups "$@"' sh "$scanner" "$@"
  }
  # What ran short, in the program's words, never the C library's.
  emfile="打开的文件过多"
  eagain="资源暂时不可用"
  library_words="Too many open files|Resource temporarily unavailable"
  expect_local_failure() {  # what, want in message (extended regex), limit command
    local err rc
    err=$(as_user "$3" --timeout 300 127.0.0 1 2 2>&1 >/dev/null); rc=$?
    [ "$rc" = 5 ] && echo "$err" | grep -qE "$2" && ! echo "$err" | grep -qE "$library_words"
    check "$1 exits 5 with the reason (got $rc: $err)" $?
  }
  # The querier's, the sweep's or a lookup's thread, whichever the limit
  # denies first.
  no_thread="无法(开始检测|创建查询线程): 无法创建线程：$eagain"
  expect_local_failure "no thread at all" "$no_thread" "true; set -- prlimit --nproc=1:1 \"\$@\""
  expect_local_failure "no lookup thread" "$no_thread" "true; set -- prlimit --nproc=2:2 \"\$@\""
  # The sanitizers' runtime checks a polymorphic call through a pipe of its
  # own, which cannot be made once descriptors have run out: it then reports
  # every such call as an error. These rows run in the plain build.
  if grep -q __ubsan_handle "$scanner"; then
    echo "SKIP (sanitized build): 6 and 5 descriptors"
  else
    expect_local_failure "6 descriptors" "$emfile" "ulimit -n 6"
    expect_local_failure "5 descriptors" "$emfile" "ulimit -n 5"
  fi
  unset ASAN_OPTIONS

  # Every path that opens a socket: short of descriptors or processes, a scan
  # exits 5 with what ran short, never 3 as if a permission were missing.
  # datagram: an ordinary user where ICMP sockets are allowed; raw: root
  # where they are not; helper: an ordinary user where they are not, with a
  # helper that holds cap_net_raw beside the scanner.
  short=$(mktemp -d); chmod 755 "$short"
  cp "$scanner" "$(dirname "$scanner")/zarvent-icmp-helper" "$short/"
  paths="datagram raw"
  if setcap cap_net_raw+ep "$short/zarvent-icmp-helper" 2>/dev/null; then
    paths+=" helper"
  else
    echo "skipping the helper's shortages: $short does not keep file capabilities"
  fi
  scan_short() {  # path, limit command
    local groups="1 0" user=(setpriv --reuid=$limited --regid=$limited --clear-groups)
    case $1 in datagram) groups="0 2147483647" ;; raw) user=() ;; esac
    # Descriptors the test itself inherited would take the few numbers left.
    ASAN_OPTIONS=detect_leaks=0 unshare -n sh -c 'exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ip link set lo up; sysctl -qw net.ipv4.ping_group_range="$1"; shift; '"$2"'; exec "$@"' \
      sh "$groups" "${user[@]}" "$short/zarvent-scan" --timeout 300 127.0.0 1 2 2>&1 >/dev/null
  }
  # Each row: path|limit command|what the message must name (emfile, eagain).
  while IFS='|' read -r path limit want; do
    [[ " $paths " == *" $path "* ]] || continue
    if [[ "$limit" == ulimit* ]] && grep -q __ubsan_handle "$scanner"; then
      continue  # descriptors in the sanitized build: see above
    fi
    err=$(scan_short "$path" "$limit"); rc=$?
    [ "$rc" = 5 ] && echo "$err" | grep -qE "${!want}" && ! echo "$err" | grep -q setcap &&
      ! echo "$err" | grep -qE "$library_words"
    check "$path path, $limit: exits 5 naming '$want' (got $rc: $err)" $?
  done <<'EOF'
datagram|ulimit -n 4|emfile
raw|ulimit -n 4|emfile
helper|ulimit -n 4|emfile
helper|true; set -- prlimit --nproc=1:1 "$@"|eagain
EOF
  # Any number of descriptors (the loader needs a fourth to start the
  # program at all): the scan either runs or says what ran short.
  if ! grep -q __ubsan_handle "$scanner"; then
    for path in $paths; do
      for n in 4 5 6 7 8 9 10 11 12 14 16 20; do
        err=$(scan_short "$path" "ulimit -n $n"); rc=$?
        [ "$rc" = 0 ] || { [ "$rc" = 5 ] && echo "$err" | grep -qE "$emfile" &&
          ! echo "$err" | grep -qE "$library_words"; }
        check "$path path, $n descriptors: runs or exits 5 with the shortage (got $rc: $err)" $?
      done
    done
  fi
  rm -rf "$short"

  unshare -n "$scanner" 127.0.0 1 1 --output /dev/full >/dev/null 2>"$tmp/err"
  [ $? = 4 ] && [ -c /dev/full ]; check "export onto /dev/full exits 4, device kept" $?
  unshare -n "$scanner" 127.0.0 1 1 --output "$tmp/missing/r.txt" >/dev/null 2>"$tmp/err"
  [ $? = 4 ] && [ "$(cat "$tmp/err")" = "$tmp/missing/r.txt：文件或文件夹不存在" ]
  check "missing folder exits 4 with the reason, in the window's words" $?

  # A reader that stops after one line (more than a pipe's buffer follows)
  # does not cost the file --output asked for: it is written whole, and
  # status 6 with a message says the results did not all reach stdout.
  mkdir "$tmp/scratch"
  statuses=$(unshare -n bash -c 'ip link set lo up && TMPDIR="$2" "$0" -n --timeout 200 127.0.0.0/20 --output "$1" 2>"$3" | head -n1 >/dev/null; echo "${PIPESTATUS[*]}"' "$scanner" "$tmp/f.xlsx" "$tmp/scratch" "$tmp/err")
  err=$(cat "$tmp/err")
  [ "$statuses" = "6 0" ] && echo "$err" | grep -q "管道或连接的另一端已关闭"
  check "closed stdout exits 6 with the reason (got $statuses: $err)" $?
  /usr/bin/python3 -c '
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
rows = list(sheet.iter_rows(values_only=True))
assert len(rows) == 4095 and rows[1][1] == "127.0.0.1" and rows[-1][1] == "127.0.15.254", (len(rows), rows[-1])
' "$tmp/f.xlsx"; check "the workbook holds every row after stdout closed" $?
  [ -z "$(ls -A "$tmp/scratch")" ]; check "no scratch folder left in TMPDIR" $?

  # An ordinary user scans either way: through the ICMP datagram socket where
  # ping_group_range allows it, else through the helper's sweeps; only the
  # helper holds cap_net_raw. Where the datagram socket is allowed, the
  # helper beside the scanner has no capability: the scan must not need it.
  scan_as_nobody() {  # folder, ping_group_range
    unshare -n sh -c 'ip link set lo up; sysctl -qw net.ipv4.ping_group_range="$1"; setpriv --reuid=65534 --regid=65534 --clear-groups "$0" --timeout 500 127.0.0 1 2' "$1/zarvent-scan" "$2" 2>&1
  }
  progs=$(mktemp -d); chmod 755 "$progs"
  cp "$scanner" "$(dirname "$scanner")/zarvent-icmp-helper" "$progs/"
  plain=$(mktemp -d); chmod 755 "$plain"
  cp "$scanner" "$(dirname "$scanner")/zarvent-icmp-helper" "$plain/"
  if setcap cap_net_raw+ep "$progs/zarvent-icmp-helper" 2>/dev/null; then
    out=$(scan_as_nobody "$progs" "1 0")
    [ $? = 0 ] && [ "$(echo "$out" | grep -c 连接成功)" = 2 ]
    check "ordinary user through the helper, ping_group_range '1 0': $out" $?
  else
    echo "skipping the helper row: $progs does not keep file capabilities"
  fi
  out=$(scan_as_nobody "$plain" "0 2147483647")
  [ $? = 0 ] && [ "$(echo "$out" | grep -c 连接成功)" = 2 ]
  check "ordinary user through the datagram socket, helper without capability: $out" $?
  [ -z "$(getcap "$progs/zarvent-scan" "$plain/zarvent-scan" 2>/dev/null)" ]
  check "zarvent-scan carries no file capability" $?
  rm -rf "$progs" "$plain"

  # No privilege: an ordinary user where ICMP sockets are not allowed.
  err=$(unshare -n sh -c 'sysctl -qw net.ipv4.ping_group_range="1 0"; setpriv --reuid=65534 --regid=65534 --clear-groups "$0" 127.0.0 1 1' "$scanner" 2>&1 >/dev/null)
  rc=$?
  [ $rc = 3 ] && echo "$err" | grep -q "setcap cap_net_raw+ep" && echo "$err" | grep -q ping_group_range
  check "no privilege exits 3 with the fix (got $rc)" $?
else
  echo "$pass passed, $fail failed"
  echo "skipped: the scans need root and unshare"
  [ "$fail" = 0 ] || exit 1
  exit 77
fi
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
