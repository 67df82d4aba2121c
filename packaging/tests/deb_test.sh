#!/usr/bin/env bash
# Builds the .deb, installs it, checks its layout and the echo privilege the
# postinst grants (to the helper alone), runs the installed zarvent-scan and
# the helper itself as an unprivileged user in a lab of network namespaces,
# and removes the package again.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR     (root; exits 77 to skip)
set -uo pipefail
build=${1:?build dir}
source_dir=${2:?source dir}
source "$source_dir/tests/checks.sh"

[ "${ZARVENT_SANITIZED:-0}" = 1 ] && skip "sanitizer builds are not packaged (capabilities make them non-dumpable)"
[ "$(id -u)" -eq 0 ] || skip "needs root to install a package"
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps setcap getcap setpriv ip; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
# The system one: nobody must be able to run it.
[ -x /usr/bin/python3 ] || skip "/usr/bin/python3 is missing"
if dpkg-query -W -f='${Status}' zarvent 2>/dev/null | grep -q 'ok installed'; then
  skip "a zarvent package is already installed here; not touching it"
fi
probe_ns="zldeb$$r$RANDOM"
ip netns add "$probe_ns" 2>/dev/null || skip "ip netns is not available"
ip netns del "$probe_ns"
# File capabilities live in extended attributes of the target file system.
probe_file=$(mktemp /usr/lib/.zarvent-xattr.XXXXXX) || skip "cannot write to /usr/lib"
cp /bin/true "$probe_file"
if ! setcap cap_net_raw+ep "$probe_file" 2>/dev/null; then
  rm -f "$probe_file"
  skip "the file system of /usr/lib does not keep file capabilities"
fi
rm -f "$probe_file"

# A check whose tool is not installed here; deps.sh installs them.
skip_check() { echo "skip $1: $2 is missing"; }

work=$(mktemp -d)
installed=0
cleanup() {
  [ "$(type -t lab_down)" = function ] && lab_down
  if [ "$installed" = 1 ]; then dpkg -r zarvent >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- build the package
build_deb "$build" "$work"
pass "cpack wrote $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
has_window=0
grep -qx './usr/lib/zarvent/zarvent' "$work/contents" && has_window=1
check "nothing outside /usr/bin, /usr/lib/zarvent, /usr/share" \
  bash -c "! grep -vE '^\./usr/(bin|lib|lib/zarvent|share)(/|$)|^\./(usr/?)?$' '$work/contents'"
check "depends on libcap2-bin and the shared libraries" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q libcap2-bin && dpkg-deb -f '$deb' Depends | grep -q libc6"
check "depends on SQLite's library (the device inventory)" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q libsqlite3-0"
check "depends on libcsv's library (the import of names)" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q libcsv3"
recommends=$(dpkg-deb -f "$deb" Recommends)
wanted=(ieee-data)
[ "$has_window" = 1 ] && wanted+=(xdg-utils "xchm | kchmviewer" qt6-translations-l10n)
for r in "${wanted[@]}"; do
  check "recommends $r (has: $recommends)" bash -c "[[ ', $recommends,' == *', $r,'* ]]"
done

# --- what Debian asks of a package, checked on its files
tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
doc="$tree/usr/share/doc/zarvent"
copyright_format='^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$'
check "machine-readable copyright" grep -q "$copyright_format" "$doc/copyright"
version=$(dpkg-deb -f "$deb" Version)
check "changelog.gz starts with version $version" \
  bash -c "gzip -dc '$doc/changelog.gz' | head -n1 | grep -qF 'zarvent ($version)'"
for p in zarvent-scan $([ "$has_window" = 1 ] && echo zarvent); do
  for dir in man1 zh_CN/man1; do
    check "manual page $dir/$p.1.gz" gzip -t "$tree/usr/share/man/$dir/$p.1.gz"
  done
done
if command -v lintian >/dev/null; then
  # lintian will not run as root; nobody reads a copy.
  lint_dir=$(mktemp -d)
  cp "$deb" "$lint_dir/"
  chmod 644 "$lint_dir/$(basename "$deb")"
  chown nobody "$lint_dir"
  lint_out=$(cd "$lint_dir" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
             env HOME="$lint_dir" lintian --fail-on error,warning "$(basename "$deb")" 2>&1)
  lint_status=$?
  rm -rf "$lint_dir"
  if [ $lint_status -eq 0 ] && ! grep -q '^[EW]: ' <<<"$lint_out"; then
    pass "lintian: no error, no warning"
  else
    fail "lintian: no error, no warning" "$lint_out"
  fi
else
  skip_check "lintian" lintian
fi
if [ "$has_window" = 1 ]; then
  if command -v desktop-file-validate >/dev/null; then
    if out=$(desktop-file-validate "$tree/usr/share/applications/zarvent.desktop" 2>&1) &&
       [ -z "$out" ]; then
      pass "desktop-file-validate: clean"
    else
      fail "desktop-file-validate: clean" "$out"
    fi
  else
    skip_check "desktop-file-validate" desktop-file-validate
  fi
  metainfo=("$tree"/usr/share/metainfo/*.metainfo.xml)
  check "one AppStream metainfo file" test ${#metainfo[@]} -eq 1 -a -f "${metainfo[0]}"
  if command -v appstreamcli >/dev/null; then
    if out=$(appstreamcli validate --no-net "${metainfo[@]}" 2>&1); then
      pass "appstreamcli validate --no-net"
    else
      fail "appstreamcli validate --no-net" "$out"
    fi
  else
    skip_check "appstreamcli validate" appstreamcli
  fi
fi

# --- install
if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log"
  echo "FAIL dpkg -i"
  exit 1
fi
installed=1
pass "dpkg -i"
check "postinst said nothing about setcap" bash -c "! grep -q 'setcap.*failed' '$work/dpkg.log'"

programs=(zarvent-scan)
[ "$has_window" = 1 ] && programs+=(zarvent)
for p in "${programs[@]}"; do
  check "/usr/bin/$p leads to /usr/lib/zarvent/$p" test "$(readlink -f "/usr/bin/$p")" = "/usr/lib/zarvent/$p"
done
# The promised files carry their capability, and no other file does.
others=$(getcap -r /usr/lib/zarvent /usr/bin 2>/dev/null | grep -i zarvent)
for promise in "${zarvent_capabilities[@]}"; do
  read -r file wanted <<<"$promise"
  caps=$(getcap "$file")
  check "getcap $file: $wanted" bash -c "[[ '$caps' == *'$wanted'* ]]"
  others=$(grep -v "^$file " <<<"$others")
done
check "no other zarvent file carries a capability (was: '$others')" test -z "$others"
check "no link to the helper in /usr/bin" test ! -e /usr/bin/zarvent-icmp-helper
completion=/usr/share/bash-completion/completions/zarvent-scan
if [ -r /usr/share/bash-completion/bash_completion ]; then
  # What bash offers after each line, as the completion function computes it.
  complete_line() {
    (cd "$work" && bash -c 'source /usr/share/bash-completion/bash_completion
      source "$1"
      COMP_LINE=$2 COMP_POINT=${#2}
      read -ra COMP_WORDS <<<"$2"
      [[ $2 == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      _zarvent_scan
      echo "${COMPREPLY[*]}"' _ "$completion" "$1")
  }
  touch "$work/hosts.xlsx"
  while IFS='|' read -r line expected; do
    got=$(complete_line "$line")
    check "completion of '$line': $expected (got: $got)" test "$got" = "$expected"
  done <<'ROWS'
zarvent-scan --al|--alive
zarvent-scan --ve|--vendor --version
zarvent-scan --format |text csv json
zarvent-scan --format j|json
zarvent-scan --output hosts.x|hosts.xlsx
zarvent-scan -o hosts.x|hosts.xlsx
zarvent-scan --no-|--no-names --no-record
zarvent-scan --fa|--fail-on-new
zarvent-scan --dev|--devices
zarvent-scan --wake |
ROWS
else
  skip_check "bash completion" "bash-completion"
fi
if [ "$has_window" = 1 ]; then
  # Qt loads plugins from paths the user chooses: the window must hold no capability.
  window_caps=$(getcap /usr/lib/zarvent/zarvent)
  check "getcap /usr/lib/zarvent/zarvent: none (was: '$window_caps')" test -z "$window_caps"
  check "help file next to the window program" test -s "/usr/lib/zarvent/Zarvent网络检测工具.chm"
  check "menu entry" grep -q '^Exec=zarvent$' /usr/share/applications/zarvent.desktop
  check "icons" test -s /usr/share/icons/hicolor/48x48/apps/zarvent.png -a -s /usr/share/icons/hicolor/256x256/apps/zarvent.png
else
  echo "note: the package has no window program (built without it)"
fi

# --- the installed scanner, run as nobody in a lab where ICMP sockets are not allowed
source "$source_dir/tests/lab/lab.sh"
trap cleanup EXIT
if ! lab_up; then
  echo "FAIL could not build the lab"
  exit 1
fi
trap cleanup EXIT
lab_exec sysctl -qw "net.ipv4.ping_group_range=1 0"
chmod 755 "$work"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_STATE_HOME="$LAB_NOBODY_STATE")
first=1 last=12
lab_expected "$LAB_PREFIX" $first $last >"$work/expected"
lab_exec "${as_nobody[@]}" /usr/bin/zarvent-scan "$LAB_PREFIX" $first $last >"$work/out.txt" 2>"$work/err.txt"
status=$?
if [ $status -ne 0 ]; then
  fail "installed zarvent-scan as nobody" "exit status $status" "$(head -c 400 "$work/err.txt")"
elif ! diff -u "$work/expected" "$work/out.txt" >"$work/diff"; then
  fail "installed zarvent-scan as nobody finds the answering hosts" "$(head -n 30 "$work/diff")"
else
  pass "installed zarvent-scan as nobody finds the answering hosts"
fi
# While the installed scanner sweeps through the helper, no zarvent process
# holds a capability (the helper gave its up once its socket was open), and
# the helper's process is shut to the user who started it: no descriptors,
# no environment to read.
lab_exec sysctl -qw net.ipv4.icmp_echo_ignore_all=1
# A plain command, not lab_exec: \$! is then the scanner itself (ip and
# setpriv exec it), not a subshell.
ip netns exec "$LAB_NS" "${as_nobody[@]}" /usr/bin/zarvent-scan --timeout 3000 --retries 0 \
  "$LAB_PREFIX.$LAB_SCANNER" >/dev/null 2>&1 &
scan_pid=$!
helper_pid=
for _ in $(seq 100); do
  helper_pid=$(pgrep -P "$scan_pid" -x zarvent-icmp-he | head -n1)
  [ -n "$helper_pid" ] && [ "$(awk '/^CapPrm:/ { print $2 }' "/proc/$helper_pid/status" 2>/dev/null)" = 0000000000000000 ] && break
  sleep 0.05
done
held=
for exe in /proc/[0-9]*/exe; do
  pid=${exe#/proc/}; pid=${pid%/exe}
  case "$(readlink "$exe" 2>/dev/null)" in
    /usr/lib/zarvent/*)
      capeff=$(awk '/^CapEff:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
      [ -n "$capeff" ] && [ "$capeff" != 0000000000000000 ] && held="$held $(readlink "$exe")($pid):$capeff" ;;
  esac
done
if [ -n "$helper_pid" ]; then
  pass "the installed scanner sweeps through the helper"
  check "no zarvent process holds a capability while it scans (held:$held)" test -z "$held"
  check "nobody cannot list the helper's descriptors" \
    bash -c "! ip netns exec '$LAB_NS' ${as_nobody[*]} ls /proc/$helper_pid/fd >/dev/null 2>&1"
  check "nobody cannot read the helper's environment" \
    bash -c "! ip netns exec '$LAB_NS' ${as_nobody[*]} cat /proc/$helper_pid/environ >/dev/null 2>&1"
else
  fail "the installed scanner sweeps through the helper" "no helper process under $scan_pid"
fi
wait "$scan_pid"
lab_exec sysctl -qw net.ipv4.icmp_echo_ignore_all=0

# The installed helper, started by nobody as any program could: whatever the
# argument and the bytes on its socket, no message carries a descriptor, bad
# input ends it with its status, and a good request sends echo requests only.
# Not the scanner's own address: its kernel's echo reply would count as sent here.
lab_addresses=()
for n in $(seq $first $last); do
  [ "$n" = "$LAB_SCANNER" ] || lab_addresses+=("$LAB_PREFIX.$n")
done
cp "$source_dir/packaging/tests/hostile_helper_client.py" "$work/"
chmod 644 "$work/hostile_helper_client.py"
helper=/usr/lib/zarvent/zarvent-icmp-helper
if out=$(lab_exec "${as_nobody[@]}" /usr/bin/python3 "$work/hostile_helper_client.py" "$helper" \
           "${lab_addresses[@]}" 2>&1); then
  pass "installed helper, hostile client as nobody: no descriptor, bad input ends it, echoes only"
else
  fail "installed helper, hostile client as nobody: no descriptor, bad input ends it, echoes only" "$out"
fi
# A copy of the scanner away from the helper may not ping here: the privilege is the helper's.
cp /usr/lib/zarvent/zarvent-scan "$work/plain-scan"
chmod 755 "$work/plain-scan"
lab_exec "${as_nobody[@]}" "$work/plain-scan" "$LAB_PREFIX" $first $last >/dev/null 2>&1
status=$?
check "without the helper nobody gets exit status 3 (status $status)" test $status -eq 3

# --- remove
lab_down
if dpkg -r zarvent >"$work/remove.log" 2>&1; then
  installed=0
  pass "dpkg -r"
else
  fail "dpkg -r" "$(tail -n 5 "$work/remove.log")"
fi
check "programs gone" test ! -e /usr/lib/zarvent/zarvent-scan -a ! -L /usr/bin/zarvent-scan

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
