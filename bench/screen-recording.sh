#!/usr/bin/env bash
# Screen recording at 1080p60 (or FPS) with the system sound, ours beside ffmpeg's x11grab + pulse
# with libx264 superfast on the same animating screen. Run inside the headless desktop:
#   scripts/headless --size 1920x1080 bench/screen-recording.sh [SECONDS] [CPUS] [FPS] [BUSY]
# With CPUS (a taskset list such as 0-3; "-" for none) both recorders run pinned to the same
# processors, so the comparison holds on a machine that is busy with other work. BUSY keeps that
# many processors busy with spinning shells for both runs (half of them: "half"). Both report the
# pictures kept against the rate asked and the processor time per kept picture. The load average is printed
# before each run: figures from a loaded machine say little on their own. ffmpeg keeps the
# pictures it grabbed as they came (no copies made up to fill a constant rate), so both counts
# are pictures really taken.
set -uo pipefail
seconds=${1:-60}
cpus=${2:-}
[ "$cpus" = "-" ] && cpus=
fps=${3:-60}
busy=${4:-0}
[ "$busy" = "half" ] && busy=$(( $(nproc) / 2 ))
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${BENCH:-$root/build/bench/bench_ScreenStreamBench}
out=$(mktemp -d "$HOME/screen-recording.XXXXXX")
spinners=()
trap 'kill $animation $tone "${spinners[@]}" 2>/dev/null || true; rm -rf "$out"' EXIT
pin=()
if [ -n "$cpus" ]; then
  pin=(taskset -c "$cpus")
  echo "both pinned to processors $cpus"
fi
load() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"; }

ffmpeg -v error -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*440*t):s=48000:d=$((seconds * 3 + 30))" "$out/tone.wav"
paplay "$out/tone.wav" & tone=$!
"$bench" --animate & animation=$!
for ((i = 0; i < busy; i++)); do
  bash -c 'while :; do :; done' & spinners+=($!)
done
[ "$busy" -gt 0 ] && echo "$busy processors kept busy"
sleep 3

echo "quobix: $(load)"
"${pin[@]}" "$bench" --record "$seconds" "$out/quobix.mp4" "$fps"

size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
echo "ffmpeg: $(load)"
TIMEFORMAT='%U %S %R'
times=$( { time "${pin[@]}" ffmpeg -v error -y -f x11grab -framerate "$fps" -video_size "$size" -draw_mouse 1 -i "$DISPLAY" \
  -f pulse -i @DEFAULT_MONITOR@ -t "$seconds" -c:v libx264 -preset superfast -tune zerolatency \
  -pix_fmt yuv420p -fps_mode passthrough -c:a aac "$out/ffmpeg.mp4" ; } 2>&1 | tail -1)
read -r user sys real <<<"$times"
frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$out/ffmpeg.mp4")
echo "ffmpeg: cores $(echo "scale=2; ($user + $sys) / $real" | bc), pictures $frames of $((seconds * fps)) asked at $fps/s ($(echo "scale=3; $frames / ($seconds * $fps)" | bc)), $(echo "scale=1; ($user + $sys) * 1000 / $frames" | bc) ms of processor a kept picture"
for f in quobix ffmpeg; do
  v=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$out/$f.mp4")
  a=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$out/$f.mp4")
  echo "$f: picture ${v}s, sound ${a}s"
done
# Sound gaps: silences of the recorded tone longer than 20 ms (below −30 dB), counted from where
# the sound starts; and where it starts against the first picture.
for f in quobix ffmpeg; do
  ffmpeg -v info -nostats -i "$out/$f.mp4" -map 0:a:0 -af silencedetect=noise=-30dB:duration=0.02 -f null - 2>&1 |
    awk -v name="$f" '
      /silence_start:/ { start = $NF + 0; open = 1 }
      /silence_end:/ { split($0, a, "silence_end: "); split(a[2], b, " "); end = b[1] + 0; open = 0
        if (start <= 0.001) { first = end } else { gaps++; total += end - start; if (end - start > worst) worst = end - start } }
      END { if (open && start > 0.001) { gaps++ }
        printf "%s: sound starts %.0f ms after the first picture; gaps over 20 ms: %d (%.0f ms in all, longest %.0f ms)\n",
          name, first * 1000, gaps, total * 1000, worst * 1000 }'
done
