#!/usr/bin/env bash
# Cold start to the tray icon embedded, and resident memory once idle, for Quobix and for
# Flameshot's tray daemon, side by side in one headless desktop; and, as the floor on this
# machine, a Qt program that shows a tray icon and nothing else (bench/tools/TrayFloor).
#   bench/startup.sh [runs] [program]   (after a build in build/; installs flameshot if missing)
# The program is build/src/quobix unless another build of it is named (to compare two builds).
# Also counts the shared libraries each has mapped once idle: every library loaded at launch is
# time spent in the dynamic loader. QUOBIX_BENCH_CPUS="2,3" pins both programs to those CPUs
# (taskset), for a steadier figure on a loaded machine.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
program=${2:-build/src/quobix}
if [ -z "${QUOBIX_HEADLESS_INNER:-}" ]; then
  dpkg-query -W -f='${Status}' flameshot 2>/dev/null | grep -q "install ok installed" || {
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends flameshot; }
  exec scripts/headless "$0" "$runs" "$program"
fi

tray=$(xdotool search --name '^panel$' | head -1)
# Embedded icons sit one level below trayer's panel window, each in a socket of its own.
icons() { xwininfo -tree -id "$tray" | grep -cE '^ {8}0x' || true; }
now_ms() { date +%s%3N; }

pin=()
[ -n "${QUOBIX_BENCH_CPUS:-}" ] && pin=(taskset -c "$QUOBIX_BENCH_CPUS")

# measure COMMAND...: prints "ms_to_tray rss_mib anon_mib libraries" for one cold start: the
# resident set, the part of it that is the process's own (not pages of shared libraries), and
# how many shared libraries are mapped.
measure() {
  local before start pid t rss anon libs
  before=$(icons)
  start=$(now_ms)
  "${pin[@]}" "$@" >/dev/null 2>&1 &
  pid=$!
  while [ "$(icons)" -le "$before" ]; do
    sleep 0.005
    if [ $(( $(now_ms) - start )) -gt 20000 ]; then echo "timeout"; kill "$pid"; return 1; fi
  done
  t=$(( $(now_ms) - start ))
  sleep 3
  rss=$(awk '/VmRSS/ {printf "%.1f", $2/1024}' "/proc/$pid/status")
  anon=$(awk '/RssAnon/ {printf "%.1f", $2/1024}' "/proc/$pid/status")
  libs=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  while [ "$(icons)" -gt "$before" ]; do sleep 0.02; done
  echo "$t $rss $anon $libs"
}

summary() { # name, then lines of "ms rss anon libraries"
  local name=$1; shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '
    { ms[NR]=$1; rss+=$2; anon+=$3; libs=$4 } END {
      printf "%-10s  median %4d ms to tray, mean %.1f MiB resident of which %.1f MiB its own, %d libraries (%d runs)\n",
      name, ms[int((NR+1)/2)], rss/NR, anon/NR, libs, NR }'
}

# Warm the disk cache once for each, so the first measured run is not an outlier.
measure "$program" >/dev/null
measure flameshot >/dev/null
floor=build/bench/bench_TrayFloor
measure "$floor" >/dev/null
q=(); f=(); b=()
for ((i=0; i<runs; i++)); do
  q+=("$(measure "$program")")
  f+=("$(measure flameshot)")
  b+=("$(measure "$floor")")
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)${QUOBIX_BENCH_CPUS:+, pinned to CPUs $QUOBIX_BENCH_CPUS}"
summary quobix "${q[@]}"
summary flameshot "${f[@]}"
summary "tray alone" "${b[@]}"
