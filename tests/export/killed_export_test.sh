#!/usr/bin/env bash
# SIGKILL at many moments of an export, replacing a file and making a new
# one: afterwards the target is the old file or the whole new one, TMPDIR
# holds nothing (not even while the export is stopped mid-way), and beside
# the target lies at most what the README says a kill can leave, a
# .zarvent-export-<16 hex>.tmp: whole where the file system has unnamed files
# (tmpfs), and only when the kill struck while an existing file was replaced;
# any content where it has none (vfat, or the named route standing for it).
# Each export is stopped (SIGSTOP) at a random moment, looked at, then killed.
set -u
driver=$1
python=$2
rounds=${KILLED_EXPORT_ROUNDS:-30}
rows=8000
pass=0 fail=0
check() {  # name, condition result
  if [ "$2" = 0 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL: $1"; fi
}

work=$(mktemp -d)
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  rm -rf "$work"
  [ -n "${shm:-}" ] && rm -rf "$shm"
}
trap cleanup EXIT

# The file systems: tmpfs (/dev/shm, or one mounted as root), and vfat
# where root can mount one.
shm=
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/zarvent-killed-test-XXXXXX)
  tmpfs=$shm
elif [ "$(id -u)" = 0 ] && mkdir "$work/tmpfs" && mount -t tmpfs -o size=256m zarvent-test "$work/tmpfs"; then
  mounts+=("$work/tmpfs")
  tmpfs=$work/tmpfs
else
  echo "SKIP: no tmpfs to write on"
  exit 77
fi
vfat=
if [ "$(id -u)" = 0 ] && grep -qw vfat /proc/filesystems && command -v mkfs.vfat >/dev/null; then
  truncate -s 128M "$work/vfat.img" && mkfs.vfat "$work/vfat.img" >/dev/null && mkdir "$work/vfat" &&
    mount -o loop "$work/vfat.img" "$work/vfat" && mounts+=("$work/vfat") && vfat=$work/vfat
fi

is_whole() {  # file: a whole workbook
  "$python" -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z: sys.exit(1 if z.testzip() else 0)' "$1" 2>/dev/null
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# leg name, the target's folder, route, whether debris may be partial
leg() {
  local name=$1 folder=$2 route=$3 partial=$4
  local tmpdir=$tmpfs/tmp-$name target=$folder/result.xlsx
  mkdir -p "$tmpdir" "$folder"
  local old=$work/old
  printf 'the previous export\r\n' > "$old"
  # One export without a kill: how long one takes.
  local start took
  start=$(now_ms)
  TMPDIR=$tmpdir "$driver" "$target" "$rows" "$route"; check "$name: an export without a kill" $?
  took=$(($(now_ms) - start))
  is_whole "$target"; check "$name: the export is a whole workbook" $?
  local replaced=0 kept=0 none=0 wholeLeft=0 partLeft=0 peeks=0
  for ((i = 0; i < rounds; i++)); do
    local replacing=$((i % 2 == 0))
    rm -f "$target"
    [ "$replacing" = 1 ] && cp "$old" "$target"
    # A moment from the start to a little past the usual end.
    local delay=$((RANDOM % (took * 5 / 4 + 1)))
    TMPDIR=$tmpdir "$driver" "$target" "$rows" "$route" &
    local pid=$!
    sleep "$(printf '0.%03d' "$delay")" 2>/dev/null || sleep 0
    [ "$delay" -ge 1000 ] && sleep $((delay / 1000))
    if kill -STOP "$pid" 2>/dev/null; then
      # Stopped, or ended already and not yet waited for.
      local state
      state=$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)
      [ "$state" = T ] && peeks=$((peeks + 1))
      local named
      named=$(ls -A "$tmpdir")
      [ -z "$named" ]; check "$name round $i: TMPDIR empty while stopped after ${delay}ms ($named)" $?
      kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    local remains
    remains=$(ls -A "$tmpdir")
    [ -z "$remains" ]; check "$name round $i: TMPDIR empty after the kill ($remains)" $?
    rm -rf "${tmpdir:?}"/* "$tmpdir"/.[!.]*  # each round on its own
    local left
    for left in "$folder"/.[!.]* "$folder"/*; do
      [ -e "$left" ] || continue
      [ "$left" = "$target" ] && continue
      local base=${left##*/}
      [[ "$base" =~ ^\.zarvent-export-[0-9a-f]{16}\.tmp$ ]]
      check "$name round $i: only a temporary file of ours beside the target ($base)" $?
      if is_whole "$left"; then
        wholeLeft=$((wholeLeft + 1))
        [ "$partial" = yes ] || [ "$replacing" = 1 ]
        check "$name round $i: a whole temporary file only while replacing" $?
      else
        partLeft=$((partLeft + 1))
        [ "$partial" = yes ]; check "$name round $i: a partial temporary file ($base)" $?
      fi
      rm -f "$left"
    done
    if [ -e "$target" ] && cmp -s "$target" "$old"; then
      kept=$((kept + 1))
    elif [ -e "$target" ]; then
      is_whole "$target"; check "$name round $i: the target is the whole new workbook" $?
      replaced=$((replaced + 1))
    else
      [ "$replacing" = 0 ]; check "$name round $i: the old file is gone" $?
      none=$((none + 1))
    fi
  done
  echo "$name: $rounds kills within ${took}ms exports ($peeks stopped mid-way): old file kept $kept," \
    "no file yet $none, new file whole $replaced, temporary file left whole $wholeLeft, partial $partLeft"
}

leg tmpfs "$tmpfs/target" unnamed no
if [ -n "$vfat" ]; then
  leg vfat "$vfat/target" unnamed yes
else
  echo "no vfat here (needs root, the vfat module and mkfs.vfat): the named route stands for it"
  leg named "$tmpfs/target-named" named yes
fi

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
