# Processes a test started, and only those: found by their ids, by the
# descendants of a process it started, or by a token the test put in a
# program's environment (the program's children inherit it, also those that
# a double fork handed to another parent); ended by their ids. Bounded waits,
# no fixed delays. Source this file.
#
#   wait_until SECONDS CMD...   runs CMD every 50 ms until it passes (0), or
#                               fails (1) once SECONDS have gone by
#   proc_alive PID              PID runs (a zombie has ended)
#   proc_gone PID...            none of them runs
#   proc_token                  a fresh token: pass it to a program as
#                               ZARVENT_TEST_TOKEN=TOKEN, never export it here
#   proc_with_token TOKEN       the running processes whose environment holds
#                               ZARVENT_TEST_TOKEN=TOKEN, one a line
#   proc_descendants PID        PID's running descendants, one a line
#   proc_end PID...             TERM, up to 10 s for them to end, then KILL;
#                               reaps those that are this shell's children

# Milliseconds since the epoch, in PROC_NOW_MS (no subshell: it is polled).
_proc_now() {
  local t=${EPOCHREALTIME/[.,]/}
  PROC_NOW_MS=$((t / 1000))
}

wait_until() {
  local seconds=$1 deadline
  shift
  _proc_now
  deadline=$((PROC_NOW_MS + seconds * 1000))
  while :; do
    "$@" && return 0
    _proc_now
    [ "$PROC_NOW_MS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# The fields of /proc/PID/stat after the command's name (which may hold
# spaces and parentheses), in PROC_STAT; fails when PID does not exist.
_proc_stat() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  PROC_STAT=${stat##*) }
}

proc_alive() {
  _proc_stat "$1" || return 1
  case ${PROC_STAT%% *} in Z | X | x) return 1 ;; esac
  return 0
}

proc_gone() {
  local pid
  for pid; do proc_alive "$pid" && return 1; done
  return 0
}

# The start time of PID (clock ticks since boot): with the id it names one
# process, never a later one that was given the same id.
_proc_started() {
  _proc_stat "$1" || return 1
  local fields
  read -r -a fields <<<"$PROC_STAT"
  echo "${fields[19]}"
}

proc_token() { echo "zarvent-test-$$-$RANDOM$RANDOM-${EPOCHREALTIME/[.,]/}"; }

proc_with_token() {
  local file pid
  # One grep over every environment: NUL-separated entries, whole ones only.
  for file in $(grep -lzxF "ZARVENT_TEST_TOKEN=$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    proc_alive "$pid" && echo "$pid"
  done
}

proc_descendants() {
  local -A children=()
  local pid ppid queue=("$1")
  while read -r pid ppid; do children[$ppid]+=" $pid"; done < <(ps -A -o pid= -o ppid=)
  while [ "${#queue[@]}" -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    for pid in ${children[$pid]:-}; do
      proc_alive "$pid" && echo "$pid"
      queue+=("$pid")
    done
  done
}

proc_end() {
  local pid ids=()
  local -A seen=()
  [ $# -gt 0 ] || return 0
  for pid; do
    [ -n "${seen[$pid]:-}" ] && continue
    seen[$pid]=1
    ids+=("$pid:$(_proc_started "$pid")")
  done
  _proc_signal TERM "${ids[@]}"
  if ! wait_until 10 proc_gone "$@"; then
    _proc_signal KILL "${ids[@]}"
    wait_until 10 proc_gone "$@"
  fi
  for pid; do wait "$pid" 2>/dev/null; done
  return 0
}

# _proc_signal SIGNAL PID:START...: only to the processes that still are the
# ones proc_end was given (same start time), never to a stranger given a
# freed id.
_proc_signal() {
  local signal=$1 id
  shift
  for id; do
    [ -n "${id#*:}" ] && [ "$(_proc_started "${id%%:*}")" = "${id#*:}" ] &&
      kill -"$signal" "${id%%:*}" 2>/dev/null
  done
}
