#!/usr/bin/env bash
# The clipboard history beside CopyQ, both holding the same 10,000 texts (7,000 pinned; CopyQ
# with maxitems 10000), in one headless desktop:
#   - start → history loaded: Quobix to its tray icon (the history loads during launch);
#     CopyQ until `copyq count` answers 10000, less one warm `copyq count`;
#   - each keystroke of "needle" → matches: Quobix's panel filter (bench_ClipHistoryBench);
#     CopyQ's own script scan of its items, less an empty `copyq eval`;
#   - PSS held once idle, from /proc/PID/smaps_rollup, summed over the product's processes
#     (CopyQ keeps a clipboard monitor process beside its server); Quobix also without any
#     history, for the history's own share;
#   - xclip copy → item in the history: Quobix in process (bench_ClipHistoryBench); CopyQ by
#     one `copyq eval` that waits for the item, less an empty `copyq eval`;
#   - hot key → strip painted (its first screenful of 200 cards; the rest follow that paint):
#     Quobix in process (bench_ClipHistoryBench);
#     CopyQ by `copyq eval "show(); visible()"`, less an empty `copyq eval` (its server shows
#     the main window before it answers; its paint is not waited for);
#   - each keystroke of "needle" → strip rebuilt and painted: Quobix in process; CopyQ's own
#     filter of its main window (`copyq eval "filter(…)"`), less an empty `copyq eval`.
#   bench/clip-history.sh      (after a build in build/; installs copyq if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${QUOBIX_HEADLESS_INNER:-}" ]; then
  dpkg-query -W -f='${Status}' copyq 2>/dev/null | grep -q "install ok installed" || {
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends copyq copyq-plugins; }
  exec scripts/headless "$0"
fi

now_ms() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
pss_mib() { # PIDs…: their PSS summed
  local kib=0 pid
  for pid in "$@"; do kib=$(( kib + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup") )); done
  awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }'
}
tray=$(xdotool search --name '^panel$' | head -1)
icons() { xwininfo -tree -id "$tray" | grep -cE '^ {8}0x' || true; }
runs=5

# --- Quobix -------------------------------------------------------------------------------
conf="$HOME/.config/Quobix/ru.quobix.mac.conf"
mkdir -p "$(dirname "$conf")"
printf '[General]\nclip.keep=4\nsound.on=false\n' > "$conf"
before=$(icons)
build/src/quobix >/dev/null 2>&1 &
app=$!
while [ "$(icons)" -le "$before" ]; do sleep 0.005; done
sleep 3; q_pss_empty=$(pss_mib "$app")
kill "$app"; wait "$app" 2>/dev/null || true
while [ "$(icons)" -gt "$before" ]; do sleep 0.02; done
build/bench/bench_ClipHistoryBench --write-fixture
q_start=()
for r in $(seq 0 "$runs"); do
  before=$(icons); start=$(now_ms)
  build/src/quobix >/dev/null 2>&1 &
  app=$!
  while [ "$(icons)" -le "$before" ]; do sleep 0.005; done
  t=$(( $(now_ms) - start ))
  [ "$r" -gt 0 ] && q_start+=("$t") # the first run warms the disk cache
  if [ "$r" -eq "$runs" ]; then sleep 3; q_pss=$(pss_mib "$app"); fi
  kill "$app"; wait "$app" 2>/dev/null || true
  while [ "$(icons)" -gt "$before" ]; do sleep 0.02; done
done
q_start_ms=$(printf '%s\n' "${q_start[@]}" | median)
q_bench=$(build/bench/bench_ClipHistoryBench --benchmark_filter='keystroke|copyToRecord|strip' --benchmark_format=csv 2>/dev/null)
q_keys=$(echo "$q_bench" | awk -F, '/^"keystroke/ {printf "%s%.2f", sep, $3/1000; sep=" "}') # ms
q_copy=$(echo "$q_bench" | awk -F, '/^"copyToRecord/ {printf "%.1f", $3}')
q_show=$(echo "$q_bench" | awk -F, '/^"stripShown/ {printf "%.1f", $3}')
q_rebuilt=$(echo "$q_bench" | awk -F, '/^"stripRebuilt/ {printf "%s%.1f", sep, $3; sep=" "}') # ms

# --- CopyQ --------------------------------------------------------------------------------
words='["alpha","бета","gamma","дельта","epsilon","zeta","эта","theta","iota","kappa","лямбда","mu","nu","xi","omicron","пи","rho","sigma","tau","upsilon"]'
# The same texts as the Quobix fixture, item 0 newest (on top).
text_js="function t(i){var s='item '+i+':';var seed=Math.imul(i,2654435761)>>>0;for(var w=0;w<12;++w){seed=(Math.imul(seed,1103515245)+12345)>>>0;s+=' '+$words[(seed>>>16)%20];}if(i%100==7)s+=' needle';return s;}"
copyq >/dev/null 2>&1 &
until copyq count >/dev/null 2>&1; do sleep 0.05; done
copyq config maxitems 10000 >/dev/null
copyq eval "$text_js for (var i=9999;i>=0;--i) add(t(i)); var rows=[]; for (var r=0;r<10000;++r) if (r%10<7) rows.push(r); plugins.itempinned.pin.apply(this, rows); count()" >/dev/null
copyq exit >/dev/null 2>&1 || true
sleep 1
eval_ms() { local s; s=$(now_ms); copyq eval "$1" >/dev/null; echo $(( $(now_ms) - s )); }
c_start=()
for r in $(seq 0 "$runs"); do
  start=$(now_ms)
  copyq >/dev/null 2>&1 &
  until [ "$(copyq count 2>/dev/null || true)" = "10000" ]; do sleep 0.005; done
  t=$(( $(now_ms) - start ))
  warm=$(now_ms); copyq count >/dev/null; t=$(( t - ($(now_ms) - warm) ))
  [ "$r" -gt 0 ] && c_start+=("$t")
  if [ "$r" -eq "$runs" ]; then sleep 3; c_pss=$(pss_mib $(pgrep -x copyq)); fi
  [ "$r" -lt "$runs" ] && { copyq exit >/dev/null 2>&1 || true; sleep 1; }
done
c_start_ms=$(printf '%s\n' "${c_start[@]}" | median)
base=$(for i in 1 2 3 4 5; do eval_ms "1"; done | median)
c_keys=""
for n in 1 2 3 4 5 6; do
  q=$(echo needle | cut -c1-"$n")
  ms=$(for i in 1 2 3; do eval_ms "var q='$q'.toLowerCase(),n=0,c=count();for(var i=0;i<c;++i)if(str(read(i)).toLowerCase().indexOf(q)>=0)++n;n"; done | median)
  c_keys+="$(( ms - base )) "
done
c_copy=()
for i in $(seq 1 10); do
  text="copied $i $$"
  start=$(now_ms)
  printf '%s' "$text" | xclip -selection clipboard
  # Pinned rows keep their places: the new item lands on the first unpinned row near the top.
  copyq eval "var f=false; while (!f) { for (var i=0;i<20&&!f;++i) f = str(read(i)) == '$text'; if (!f) sleep(1); } 1" >/dev/null
  c_copy+=($(( $(now_ms) - start - base )))
done
c_copy_ms=$(printf '%s\n' "${c_copy[@]}" | median)
c_show=()
for i in 1 2 3 4 5 6; do
  copyq hide >/dev/null 2>&1 || true
  sleep 0.3
  start=$(now_ms)
  copyq eval "show(); visible()" >/dev/null
  [ "$i" -gt 1 ] && c_show+=($(( $(now_ms) - start - base )))
done
c_show_ms=$(printf '%s\n' "${c_show[@]}" | median)
c_filter=""
for n in 1 2 3 4 5 6; do
  q=$(echo needle | cut -c1-"$n")
  ms=$(for i in 1 2 3; do eval_ms "filter('$q')"; copyq eval "filter('')" >/dev/null; done | median)
  c_filter+="$(( ms - base )) "
done
copyq hide >/dev/null 2>&1 || true
copyq exit >/dev/null 2>&1 || true

# --- Side by side -------------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
echo "start → history loaded:  quobix ${q_start_ms} ms   copyq ${c_start_ms} ms   ratio $(ratio "$q_start_ms" "$c_start_ms")"
read -ra qk <<< "$q_keys"; read -ra ck <<< "$c_keys"
for n in 0 1 2 3 4 5; do
  echo "keystroke $((n + 1)) of needle:    quobix ${qk[$n]} ms   copyq ${ck[$n]} ms   ratio $(ratio "${qk[$n]}" "${ck[$n]}")"
done
echo "PSS held:                quobix ${q_pss} MiB (${q_pss_empty} MiB without history)   copyq ${c_pss} MiB   ratio $(ratio "$q_pss" "$c_pss")"
echo "xclip copy → item:       quobix ${q_copy} ms   copyq ${c_copy_ms} ms   ratio $(ratio "$q_copy" "$c_copy_ms")"
echo "hot key → strip painted: quobix ${q_show} ms   copyq show ${c_show_ms} ms   ratio $(ratio "$q_show" "$c_show_ms")"
read -ra qr <<< "$q_rebuilt"; read -ra cf <<< "$c_filter"
for n in 0 1 2 3 4 5; do
  echo "keystroke $((n + 1)) → strip rebuilt: quobix ${qr[$n]} ms   copyq filter ${cf[$n]} ms   ratio $(ratio "${qr[$n]}" "${cf[$n]}")"
done
