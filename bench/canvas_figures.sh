#!/usr/bin/env bash
# The measure for the window's figures: the same particle field on a 2D canvas
# (bench/particles_canvas.html) in headless Chromium, software drawing, at the window's start size
# 1550 × 810 and a device-pixel ratio. Over 10 s after a 6 s warm-up (so that the field twinkles, as
# in the window, where the pointer does not move either) it measures the frames the page drew and the
# processor time of all of Chromium's processes, and prints one line:
#   canvas ratio <r>: <fps> frames per second, <ms> ms processor time per frame, PSS <MB> MB
# Usage: bench/canvas_figures.sh [ratio]   (default 1; needs chromium, else says skipped and exits 0)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ratio="${1:-1}"
browser="$(command -v chromium || command -v chromium-browser || true)"
[ -n "$browser" ] || { echo "canvas ratio $ratio: skipped: no chromium"; exit 0; }

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -- "-$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

ticks="$(getconf CLK_TCK)"
now_ms() { date +%s%3N; }
# Processor time (ticks) and PSS (kB) of every process of the session that Chromium leads.
session_ticks() {
  local total=0 stat rest
  for stat in /proc/[0-9]*/stat; do
    rest="$(cat "$stat" 2>/dev/null)" || continue
    rest="${rest##*) }" # the fields after the command name, which may hold spaces
    set -- $rest
    [ "$4" = "$sid" ] || continue
    total=$((total + ${12} + ${13}))
  done
  echo "$total"
}
session_pss() {
  local total=0 dir rest
  for dir in /proc/[0-9]*; do
    rest="$(cat "$dir/stat" 2>/dev/null)" || continue
    rest="${rest##*) }"
    set -- $rest
    [ "$4" = "$sid" ] || continue
    total=$((total + $(awk '/^Pss:/ { print $2 }' "$dir/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
# The page's frame count at the last console line logged before a wall-clock time (ms).
frames_before() {
  awk -v until="$1" '/canvas frames/ { for (i = 1; i < NF; ++i) if ($i == "frames") { n = $(i + 1); t = $(i + 3) + 0 }
                                        if (t <= until) { frames = n; at = t } }
                     END { printf "%.0f %.0f\n", frames, at }' "$work/log"
}

setsid "$browser" --headless=new --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile" \
  --window-size=1550,810 --force-device-scale-factor="$ratio" --enable-logging=stderr --v=0 \
  "file://$root/bench/particles_canvas.html" 2>"$work/log" &
pid=$!
sid=$pid
sleep 6
c0="$(session_ticks)"; t0="$(now_ms)"
sleep 10
c1="$(session_ticks)"; t1="$(now_ms)"
pss_kb="$(session_pss)"
sleep 1.2 # the console line after t1
read -r f0 a0 < <(frames_before "$t0")
read -r f1 a1 < <(frames_before "$t1")
[ "$a1" -gt "$a0" ] && [ "$f1" -gt "$f0" ] || { echo "canvas ratio $ratio: no frames counted" >&2; grep -v dbus "$work/log" | tail >&2; exit 1; }
awk -v f="$((f1 - f0))" -v ms="$((a1 - a0))" -v c="$((c1 - c0))" -v cms="$((t1 - t0))" -v hz="$ticks" \
  -v pss="$pss_kb" -v r="$ratio" 'BEGIN {
    fps = f / (ms / 1000); frames = fps * cms / 1000
    printf "canvas ratio %s: %.1f frames per second, %.2f ms processor time per frame, PSS %.0f MB\n",
      r, fps, 1000 * c / hz / frames, pss / 1024 }'
