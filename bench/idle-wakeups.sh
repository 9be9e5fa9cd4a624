#!/usr/bin/env bash
# Wake-ups a second and processor share of Quobix left idle in the tray, beside a Qt program
# that shows a tray icon and nothing else (bench/tools/TrayFloor), over `seconds` of nothing
# once each has settled. A wake-up is a context switch of one of the program's threads; the
# threads that woke are listed by name, so a timer that wakes while nothing is asked shows.
#   bench/idle-wakeups.sh [seconds] [program]   (after a build in build/ with bench_TrayFloor)
# The program is build/src/quobix unless another build of it is named (to compare two builds).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
program=${2:-build/src/quobix}
if [ -z "${QUOBIX_HEADLESS_INNER:-}" ]; then
  exec scripts/headless "$0" "$seconds" "$program"
fi

tray=$(xdotool search --name '^panel$' | head -1)
# Embedded icons sit one level below trayer's panel window, each in a socket of its own.
icons() { xwininfo -tree -id "$tray" | grep -cE '^ {8}0x' || true; }
ticks_per_second=$(getconf CLK_TCK)

# snapshot PID: a line a thread: "tid switches ticks name", read at once for all threads. The
# name is the kernel's (15 characters at most, spaces kept); the ticks are user and system time.
snapshot() {
  local tasks=(/proc/"$1"/task/*)
  paste -d' ' \
    <(printf '%s\n' "${tasks[@]##*/}") \
    <(awk 'FNR == 1 && NR > 1 {print n; n = 0} /ctxt_switches/ {n += $2} END {print n}' "${tasks[@]/%//status}") \
    <(sed 's/.*) //' "${tasks[@]/%//stat}" | awk '{print $12 + $13}') \
    <(cat "${tasks[@]/%//comm}")
}

# measure NAME COMMAND...: starts the program, waits for its tray icon and 5 s more, then prints
# the wake-ups a second and processor share over `seconds`, and each thread that woke.
measure() {
  local name=$1 before pid start first last elapsed
  shift
  before=$(icons)
  "$@" >/dev/null 2>&1 &
  pid=$!
  start=$SECONDS
  while [ "$(icons)" -le "$before" ]; do
    sleep 0.05
    if [ $((SECONDS - start)) -gt 30 ]; then echo "$name: no tray icon"; kill "$pid"; return 1; fi
  done
  sleep 5
  start=$EPOCHREALTIME
  first=$(snapshot "$pid")
  sleep "$seconds"
  last=$(snapshot "$pid")
  elapsed=$(echo "$EPOCHREALTIME - $start" | bc)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  while [ "$(icons)" -gt "$before" ]; do sleep 0.02; done
  awk -v name="$name" -v elapsed="$elapsed" -v hz="$ticks_per_second" '
    NR == FNR { switches[$1] = $2; ticks[$1] = $3; next }
    {
      woke = $2 - switches[$1]; used = $3 - ticks[$1]
      total += woke; cpu += used; threads++
      if (woke > 0) {
        label = $4; for (i = 5; i <= NF; i++) label = label " " $i
        lines = lines sprintf("    %-16s %8.1f wake-ups/s\n", label, woke / elapsed)
      }
    }
    END {
      printf "%-10s %8.1f wake-ups/s, %.2f %% of one processor (%d threads, %.1f s)\n",
        name, total / elapsed, 100 * cpu / hz / elapsed, threads, elapsed
      printf "%s", lines
    }' <(echo "$first") <(echo "$last")
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure quobix "$program"
measure "tray alone" build/bench/bench_TrayFloor
