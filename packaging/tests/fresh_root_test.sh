#!/usr/bin/env bash
# Installs the built package with apt into a minimal Debian 12 root, as a new
# user's machine would have it, and checks there: what apt pulls in makes the
# window start (offscreen and on an X display) with readable Chinese, the
# command line runs, the capabilities are the ones the package promises, and
# purging the package leaves none of its files behind.
#
# The minimal root (mmdebstrap, else debootstrap, --variant=minbase, from the
# Debian mirror this machine's apt uses) is made once and kept in
# BUILD_DIR/minroot, with the packages apt fetched into it in
# BUILD_DIR/minroot-debs; each run installs into an overlay on top of it, so
# the kept root stays minimal. The X server is this machine's Xvfb: its socket
# folder is bound into the root, and nothing of X is installed there.
# A screenshot of the window is left in BUILD_DIR/Testing/artefacts.
#
# Usage: fresh_root_test.sh BUILD_DIR     (root; exits 77 to skip)
set -uo pipefail
build=$(realpath "${1:?build dir}")
source "$(dirname "$0")/../../tests/checks.sh"
source "$(dirname "$0")/../../tests/app/x_windows.sh"

[ "${ZARVENT_SANITIZED:-0}" = 1 ] && skip "sanitizer builds are not packaged"
[ "$(id -u)" -eq 0 ] || skip "needs root to make a Debian root and chroot into it"
for tool in cpack dpkg-deb chroot mount umount findmnt flock Xvfb; do
  command -v "$tool" >/dev/null || skip "$tool is missing (bash scripts/test.sh installs it)"
done
if command -v mmdebstrap >/dev/null; then
  maker=mmdebstrap
elif command -v debootstrap >/dev/null; then
  maker=debootstrap
else
  skip "neither mmdebstrap nor debootstrap is installed (bash scripts/test.sh installs mmdebstrap)"
fi
probe=$build/bin/caption_glyphs
for program in zarvent zarvent-scan zarvent-icmp-helper caption_glyphs; do
  [ -x "$build/bin/$program" ] || { echo "FAIL $build/bin/$program is not built"; exit 1; }
done

# --- the mirror: the Debian 12 entries of this machine's apt sources
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # The suite as a word of its own: "cloud-sdk-bookworm" is someone else's.
  grep -qE '^[^#]*(^|[[:space:]])bookworm([[:space:]]|$)' "$f" && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || skip "no Debian 12 (bookworm) source in /etc/apt"
mirror=$(sed -nE 's/^URIs:[[:space:]]*([^[:space:]]+).*/\1/p; s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+bookworm([[:space:]].*)?$/\2/p' \
  "${sources[@]}" | head -n1)
[ -n "$mirror" ] || skip "no mirror address in ${sources[*]}"
release=$(mktemp)
if ! timeout 30 /usr/lib/apt/apt-helper download-file "${mirror%/}/dists/bookworm/InRelease" "$release" >/dev/null 2>&1; then
  rm -f "$release"
  skip "the Debian mirror $mirror is unreachable"
fi
rm -f "$release"

seconds() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f s", b - a }'; }

# Mount points of ours, in the order they were made; undone in reverse.
mounts=()
mounts_under() { findmnt -rn -o TARGET | awk -v p="$1/" 'index($0 "/", p) == 1'; }
unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null ||
      echo "could not unmount ${mounts[i]}" >&2
  done
  mounts=()
}
# A folder is removed only when nothing is mounted under it anymore: rm -rf
# through a bound folder would delete the machine's own files.
remove_tree() {
  [ -e "$1" ] || return 0
  if [ -n "$(mounts_under "$1")" ]; then
    echo "not removing $1: still mounted: $(mounts_under "$1" | tr '\n' ' ')" >&2
    return 1
  fi
  rm -rf "$1"
}

# --- the minimal root, made once and kept
cache=$build/minroot
debs=$build/minroot-debs
mkdir -p "$debs/partial"
key="$maker --variant=minbase bookworm $(cat "${sources[@]}" | sha256sum | cut -c1-16)"
marker=$cache/.zarvent-minroot
# Held to the end: one run at a time per build folder.
exec 9>"$build/minroot.lock"
flock 9
if [ -f "$marker" ] && [ "$(cat "$marker")" = "$key" ] && [ -x "$cache/usr/bin/apt-get" ] &&
   grep -q '^12\.' "$cache/etc/debian_version" 2>/dev/null; then
  echo "note: reusing the minimal root in $cache"
else
  remove_tree "$cache" || { echo "FAIL the old $cache cannot be removed"; exit 1; }
  remove_tree "$cache.new" || { echo "FAIL the old $cache.new cannot be removed"; exit 1; }
  started=$(seconds)
  if [ "$maker" = mmdebstrap ]; then
    # Keep the package lists, so that each run can install without an update.
    mmdebstrap --quiet --mode=root --variant=minbase --format=directory \
      --skip=cleanup/apt/lists bookworm "$cache.new" "${sources[@]}" >"$build/minroot.log" 2>&1
  else
    debootstrap --variant=minbase bookworm "$cache.new" "$mirror" >"$build/minroot.log" 2>&1 &&
      chroot "$cache.new" apt-get update -qq >>"$build/minroot.log" 2>&1
  fi
  status=$?
  if [ $status -ne 0 ]; then
    tail -n 20 "$build/minroot.log"
    remove_tree "$cache.new"
    echo "FAIL $maker could not make a minimal root (status $status)"
    exit 1
  fi
  echo "$key" >"$cache.new/.zarvent-minroot"
  mv "$cache.new" "$cache"
  echo "note: made the minimal root with $maker in $(since "$started")"
fi

# --- a run of our own on top of it
# A run killed outright (a timeout) could not unmount: undo what it left,
# once nothing runs inside it anymore.
for old_work in "$build"/fresh-root.*; do
  [ -d "$old_work" ] || continue
  busy=0
  for proc in /proc/[0-9]*; do
    case $(readlink "$proc/root" 2>/dev/null) in "$old_work"/*) busy=1; break ;; esac
  done
  [ $busy = 1 ] && continue
  mounts_under "$old_work" | sort -r | while read -r target; do umount -l "$target"; done
  remove_tree "$old_work"
done
work=$(mktemp -d "$build/fresh-root.XXXXXX")
root=$work/root
xvfb_pid="" window_pid=""
cleanup() {
  local proc pid
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  # Whatever we started inside the root must end before it is unmounted.
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -9 "$pid" 2>/dev/null
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  unmount_all
  remove_tree "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/upper" "$work/overlay-work" "$root"
mount_at() { local target=${!#}; mount "$@" && mounts+=("$target"); }
mount_at -t overlay overlay -o "lowerdir=$cache,upperdir=$work/upper,workdir=$work/overlay-work" "$root" ||
  { echo "FAIL overlay mount on $cache"; exit 1; }
mount_at -t proc proc "$root/proc" || { echo "FAIL mount /proc in the root"; exit 1; }
mount_at -t sysfs -o ro sysfs "$root/sys" || { echo "FAIL mount /sys in the root"; exit 1; }
mount_at --bind "$debs" "$root/var/cache/apt/archives" || { echo "FAIL bind the package cache"; exit 1; }
# No service starts inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
# The root is thrown away after the run: dpkg need not sync every file it writes.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/zarvent-test-unsafe-io"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
# The window and its checks as an ordinary user, as on a desktop.
mkdir -p "$root/tmp/home"
chown 65534:65534 "$root/tmp/home"
as_user_command=(chroot --userspec=65534:65534 "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/home
                 XDG_RUNTIME_DIR=/tmp/home LANG=C.UTF-8)
as_user() { "${as_user_command[@]}" "$@"; }

# --- the package
started=$(seconds)
build_deb "$build" "$work"
pass "cpack wrote $(basename "$deb") ($(since "$started"))"
depends=$(dpkg-deb -f "$deb" Depends)
check "depends on a font with Chinese glyphs (has: $depends)" \
  grep -qE '(^|, )fonts-noto-cjk \| fonts-wqy-microhei \| fonts-wqy-zenhei(,|$)' <<<"$depends"
cp "$deb" "$root/tmp/zarvent.deb"
cp "$probe" "$root/tmp/caption_glyphs"

# Every relation must be met from Debian 12 alone: each Depends and Recommends
# entry has an alternative the root's apt knows.
unknown=()
while read -r entry; do
  [ -n "$entry" ] || continue
  found=0
  IFS='|' read -ra alternatives <<<"$entry"
  for alternative in "${alternatives[@]}"; do
    name=$(awk '{ print $1 }' <<<"$alternative")
    if in_root apt-cache show --no-all-versions "$name" >/dev/null 2>&1; then found=1; break; fi
  done
  [ $found = 1 ] || unknown+=("$entry")
done < <(dpkg-deb -f "$deb" Depends Recommends | sed 's/^[A-Za-z-]*: //' | tr ',' '\n')
check "every Depends and Recommends entry is in Debian 12 (unknown: ${unknown[*]:-none})" \
  test ${#unknown[@]} -eq 0

# Without recommends: what Depends brings must be enough for a readable window.
started=$(seconds)
if in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    /tmp/zarvent.deb >"$work/install.log" 2>&1; then
  pass "apt-get install --no-install-recommends ./$(basename "$deb") ($(since "$started"))"
else
  tail -n 30 "$work/install.log"
  echo "FAIL apt-get install in the minimal root"
  exit 1
fi
echo "note: apt unpacked $(grep -c '^Unpacking' "$work/install.log") packages; $(grep -m1 '^Need to get' "$work/install.log" || echo 'all from the cache')"

fonts=$(in_root fc-list :lang=zh family)
check "fc-list :lang=zh: $(head -n1 <<<"$fonts" | cut -c1-60)" test -n "$fonts"

if out=$(as_user QT_QPA_PLATFORM=offscreen /tmp/caption_glyphs 2>&1); then
  pass "caption's characters are in the window's font ($(grep -m1 '^font:' <<<"$out"))"
else
  fail "caption's characters are in the window's font" "$out"
fi
# The same check sees boxes where there is no Chinese face: a fontconfig
# that knows DejaVu only.
latin=/usr/share/fonts/truetype/dejavu
if [ -d "$root$latin" ]; then
  cat >"$root/tmp/latin-only.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$latin</dir><cachedir>/tmp/home/latin-cache</cachedir></fontconfig>
EOF
  as_user QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE=/tmp/latin-only.conf /tmp/caption_glyphs >"$work/latin.out" 2>&1
  status=$?
  check "with Latin fonts only the check finds missing glyphs (status $status)" test $status -eq 1
fi

if out=$(as_user /usr/bin/zarvent-scan --help 2>&1) && grep -q 'zarvent-scan' <<<"$out"; then
  pass "zarvent-scan --help"
else
  fail "zarvent-scan --help" "$(head -c 400 <<<"$out")"
fi

# The window stays up (a missing library or platform plugin ends it at once).
# chroot and env exec the program: $! is its process, the owner of its window.
start_window() {
  "${as_user_command[@]}" "$@" /usr/bin/zarvent >"$work/window.log" 2>&1 &
  window_pid=$!
}
stop_window() {
  proc_end "$window_pid"
  window_pid=""
}
window_ended() { ! proc_alive "$window_pid"; }
start_window QT_QPA_PLATFORM=offscreen
# Offscreen there is nothing to see: up for 3 s is up.
if ! wait_until 3 window_ended; then
  pass "window starts offscreen"
else
  fail "window starts offscreen" "$(head -c 600 "$work/window.log")"
fi
stop_window

# On this machine's Xvfb, at a display number it picks itself once it accepts
# clients (other tests may start theirs at the same time); its socket folder is
# bound into the root.
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
if ! wait_until 20 test -s "$work/display"; then
  fail "window starts on Xvfb" "Xvfb did not start: $(head -c 400 "$work/xvfb.log")"
else
  display=$(head -n1 "$work/display")
  export DISPLAY=":$display"
  mkdir -p "$root/tmp/.X11-unix"
  mount_at --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  start_window DISPLAY=":$display" QT_QPA_PLATFORM=xcb
  if command -v xdotool >/dev/null && command -v xprop >/dev/null; then
    window_shown() { x_windows "$window_pid" --onlyvisible --name '^Zarvent' >/dev/null; }
  else
    # Nothing to ask the display with: up for 3 s is shown.
    window_shown() { false; }
  fi
  shown_or_ended() { window_ended || window_shown; }
  shown=0
  if wait_until 20 shown_or_ended; then
    window_ended || shown=1
  elif command -v xdotool >/dev/null && command -v xprop >/dev/null; then
    : # up, but no window in sight
  else
    shown=1
  fi
  if [ $shown = 1 ]; then
    pass "window starts on Xvfb display :$display"
    # Only for the picture, which nothing checks: a moment to paint.
    sleep 1
    artefacts=$build/Testing/artefacts
    mkdir -p "$artefacts"
    if as_user DISPLAY=":$display" QT_QPA_PLATFORM=xcb /tmp/caption_glyphs --grab /tmp/home/window.png >/dev/null 2>&1 &&
       cp "$root/tmp/home/window.png" "$artefacts/fresh-root-window.png"; then
      echo "note: screenshot in $artefacts/fresh-root-window.png"
    else
      echo "note: no screenshot"
    fi
  else
    fail "window starts on Xvfb display :$display" "$(head -c 600 "$work/window.log")"
  fi
  stop_window
fi

# Capabilities: exactly the promised ones, in the whole of the root's /usr.
actual=$(in_root getcap -r /usr 2>/dev/null | sort)
promised=$(printf '%s\n' "${zarvent_capabilities[@]}" | sort)
if [ "$actual" = "$promised" ]; then
  pass "getcap: ${zarvent_capabilities[*]}"
else
  fail "getcap matches the package's promise" "promised: $(tr '\n' ';' <<<"$promised")" \
    "found:    $(tr '\n' ';' <<<"$actual")"
fi

# --- purge: none of its files stay, no capability
in_root dpkg -L zarvent >"$work/files" 2>/dev/null
if in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q zarvent >"$work/purge.log" 2>&1; then
  pass "apt-get purge zarvent"
else
  fail "apt-get purge zarvent" "$(tail -n 5 "$work/purge.log")"
fi
check "dpkg knows no zarvent anymore" bash -c "! chroot '$root' dpkg-query -W -f='\${Status}' zarvent 2>/dev/null | grep -q installed"
left=()
while read -r path; do
  [ -n "$path" ] && [ "$path" != /. ] || continue
  if [ -L "$root$path" ] || [ -e "$root$path" ]; then
    # A folder that another package owns too stays, as it should.
    if [ -d "$root$path" ] && [ ! -L "$root$path" ] && in_root dpkg -S "$path" >/dev/null 2>&1; then continue; fi
    left+=("$path")
  fi
done <"$work/files"
check "none of its $(wc -l <"$work/files") paths is left (left: ${left[*]:-none})" test ${#left[@]} -eq 0
caps_left=$(in_root getcap -r /usr 2>/dev/null)
check "no capability left in /usr (found: ${caps_left:-none})" test -z "$caps_left"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
