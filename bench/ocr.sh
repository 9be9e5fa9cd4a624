#!/usr/bin/env bash
# Text recognition beside the tesseract command line, on the same two pictures (an 800×300
# screen area and a 1920×1080 text-heavy screen), with the same languages (rus+eng), the same
# page segmentation (3, automatic) and the same 96 dpi; both sides use the processors the
# machine has (the command line through its OpenMP threads, ours through its line helpers).
# Shown for each: wall time and processor time. The command line loads its models on every
# run; the application keeps them loaded, so the command line's run minus an empty page's
# run is shown too ("cli rec"). Goal: ours ≤ 1.0× the command line's wall time on the screen.
#   bench/ocr.sh [runs]      (after a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bench=build/bench/bench_TextGrabBench
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
command -v tesseract >/dev/null || { echo "tesseract (package tesseract-ocr) is missing" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bench" --fixtures "$out"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Medians of the command line's wall and processor (user + system) milliseconds on $1.
cli_ms() {
  local walls=() cpus=() TIMEFORMAT='%3R %3U %3S'
  for _ in $(seq 1 "$runs"); do
    local spent
    spent=$( { time tesseract "$1" stdout -l rus+eng --psm 3 --dpi 96 >/dev/null 2>&1; } 2>&1 )
    walls+=("$(awk '{printf "%d", $1 * 1000}' <<<"$spent")")
    cpus+=("$(awk '{printf "%d", ($2 + $3) * 1000}' <<<"$spent")")
  done
  echo "$(printf '%s\n' "${walls[@]}" | median) $(printf '%s\n' "${cpus[@]}" | median)"
}
python3 - "$out/blank.png" <<'PY' 2>/dev/null || cp "$out/region.png" "$out/blank.png"
import sys, zlib, struct
w, h = 8, 8
raw = b''.join(b'\x00' + b'\xff' * w * 3 for _ in range(h))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
PY
read -r load_wall _ <<<"$(cli_ms "$out/blank.png")"
read -r region_wall region_cpu <<<"$(cli_ms "$out/region.png")"
read -r screen_wall screen_cpu <<<"$(cli_ms "$out/screen.png")"

QUOBIX_OCR_FIXTURES="$out" "$bench" --benchmark_format=csv 2>/dev/null > "$out/ours.csv"
# real_time is column 3; the counter process_cpu_ms is the last column with a value.
ours_wall() { grep "^\"$1/$2/" "$out/ours.csv" | cut -d, -f3 | awk '{printf "%d", $1}'; }
ours_cpu() { grep "^\"$1/$2/" "$out/ours.csv" | awk -F, '{for (i = NF; i > 0; i--) if ($i != "") {printf "%d", $i; exit}}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
printf '%-8s %9s %9s %9s %9s %9s %9s %9s %10s\n' picture "cli wall" "cli rec" "cli cpu" "eng wall" "eng cpu" \
  "read wall" "read cpu" "wall/cli"
for pic in region screen; do
  wall_var=${pic}_wall cpu_var=${pic}_cpu
  cw=${!wall_var} cc=${!cpu_var}
  net=$(( cw - load_wall ))
  ew=$(ours_wall engine "$pic"); ec=$(ours_cpu engine "$pic")
  rw=$(ours_wall wholeRead "$pic"); rc=$(ours_cpu wholeRead "$pic")
  printf '%-8s %9s %9s %9s %9s %9s %9s %9s %10s\n' "$pic" "$cw" "$net" "$cc" "$ew" "$ec" "$rw" "$rc" "$(ratio "$ew" "$cw")"
done
echo "milliseconds, medians over $runs runs; load average: $(cut -d' ' -f1-3 /proc/loadavg)."
echo "cli wall / cpu: a whole command-line run (all processors); cli rec: its wall time minus an empty"
echo "page's run ($load_wall ms: start-up and model loading); eng: our recogniser with its models"
echo "loaded; read: the whole TextGrab read (text and barcodes); wall/cli: eng wall ÷ cli wall."
