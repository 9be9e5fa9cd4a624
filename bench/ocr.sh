#!/usr/bin/env bash
# Text recognition beside the tesseract command line, on the same two pictures (an 800×300
# screen area and a 1920×1080 text-heavy screen), with the same languages (rus+eng), the same
# page segmentation (3, automatic), the same 96 dpi and one thread (OMP_THREAD_LIMIT=1). The command line loads
# its models on every run; the application keeps them loaded, so both the command line's
# whole run and its recognition alone (a run minus an empty page's run) are shown.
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
# Processor time (user + system) rather than wall time: one thread on each side, and the
# machine may be busy with other work.
cli_ms() { # median processor time of the command line on $1
  local times=() TIMEFORMAT='%3U %3S'
  for _ in $(seq 1 "$runs"); do
    local spent
    spent=$( { time OMP_THREAD_LIMIT=1 tesseract "$1" stdout -l rus+eng --psm 3 --dpi 96 >/dev/null 2>&1; } 2>&1 )
    times+=("$(awk '{printf "%d", ($1 + $2) * 1000}' <<<"$spent")")
  done
  printf '%s\n' "${times[@]}" | median
}
python3 - "$out/blank.png" <<'PY' 2>/dev/null || cp "$out/region.png" "$out/blank.png"
import sys, zlib, struct
w, h = 8, 8
raw = b''.join(b'\x00' + b'\xff' * w * 3 for _ in range(h))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
PY
load=$(cli_ms "$out/blank.png")
region=$(cli_ms "$out/region.png")
screen=$(cli_ms "$out/screen.png")

# Ours without the variable: the application holds the engine to one thread itself.
QUOBIX_OCR_FIXTURES="$out" "$bench" --benchmark_format=csv 2>/dev/null > "$out/ours.csv"
ours() { grep "^\"$1/$2/" "$out/ours.csv" | cut -d, -f4 | awk '{printf "%d", $1}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
printf '%-8s %9s %9s %9s %9s %11s %11s\n' picture "cli run" "cli rec" "engine" "read" "eng/run" "eng/rec"
for pic in region screen; do
  cli=${!pic}
  net=$(( cli - load ))
  e=$(ours engine "$pic"); w=$(ours wholeRead "$pic")
  printf '%-8s %9s %9s %9s %9s %11s %11s\n' "$pic" "$cli" "$net" "$e" "$w" "$(ratio "$e" "$cli")" "$(ratio "$e" "$net")"
done
echo "processor milliseconds, medians. cli run: a whole command-line run; cli rec: the same minus an empty"
echo "page's run ($load ms: start-up and model loading); engine: our recogniser with its models"
echo "loaded; read: the whole TextGrab read (text and barcodes)."
