#!/usr/bin/env bash
# The whole program on the home page under a real X server (Xvfb), with the virtual mouse on
# cable and receiver, in a config and temporary directory of its own:
#   (b) processor time of the process over 10 s while the page animates, as % of one core;
#   (c) time from the process start to the home page's first paint, and resident memory after 5 s;
#   (d) processor time and wake-ups of the main thread over 10 s while the window is not shown
#       (unmapped, as a window system hides it).
# Usage: bench/window_figures.sh [path to kv20]   (run by scripts/bench when xvfb-run exists)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/${KV20_BUILD_DIR:-build-release}/src/kv20}"
[ -x "$program" ] || { echo "window_figures: no program at $program" >&2; exit 2; }

if [ -z "${KV20_WINDOW_FIGURES_INNER:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "window_figures: skipped: no xvfb-run"; exit 0; }
  export KV20_WINDOW_FIGURES_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$program"
fi

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

ticks="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Context switches of the main thread: each is a wake-up or a preemption.
switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/task/$1/status"; }
now_ms() { date +%s%3N; }

# A runtime directory of its own as well: the single-instance socket lives there, and a window the
# user has open must not take this start over.
mkdir -m 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work" KV20_VIRTUAL_MOUSE=both \
  QT_QPA_PLATFORM=xcb
# The home page says "first painted" only at debug level, which is off unless a rule turns it on.
export QT_LOGGING_RULES="kv20.ui.home.debug=true"
export QT_MESSAGE_PATTERN='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category} %{message}'

start="$(now_ms)"
"$program" 2>"$work/log" &
pid=$!
for _ in $(seq 100); do grep -q "first painted" "$work/log" && break; sleep 0.05; done
painted="$(grep -m1 "first painted" "$work/log" | cut -d' ' -f1 || true)"
[ -n "$painted" ] || { echo "window_figures: the home page was never painted" >&2; cat "$work/log" >&2; exit 1; }
first_paint_ms=$(( $(date -d "$painted" +%s%3N) - start ))

wait_ms=$(( start + 5000 - $(now_ms) ))
[ "$wait_ms" -le 0 ] || sleep "$(awk -v ms="$wait_ms" 'BEGIN { print ms / 1000 }')"
rss_kb="$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")"
c0="$(cpu_ticks "$pid")"; s0="$(switches "$pid")"; t0="$(now_ms)"
sleep 10
c1="$(cpu_ticks "$pid")"; s1="$(switches "$pid")"; t1="$(now_ms)"
animating="$(awk -v c="$((c1 - c0))" -v hz="$ticks" -v ms="$((t1 - t0))" 'BEGIN { printf "%.1f", 100 * c / hz / (ms / 1000) }')"
animating_wakeups="$(awk -v s="$((s1 - s0))" -v ms="$((t1 - t0))" 'BEGIN { printf "%.0f", s / (ms / 1000) }')"

hidden="" wakeups=""
if command -v xdotool >/dev/null; then
  window="$(xdotool search --name "^Gaming Mouse KV20$" | head -1)"
  xdotool windowunmap "$window"
  sleep 1
  c0="$(cpu_ticks "$pid")"; s0="$(switches "$pid")"; t0="$(now_ms)"
  sleep 10
  c1="$(cpu_ticks "$pid")"; s1="$(switches "$pid")"; t1="$(now_ms)"
  hidden="$(awk -v c="$((c1 - c0))" -v hz="$ticks" -v ms="$((t1 - t0))" 'BEGIN { printf "%.1f", 100 * c / hz / (ms / 1000) }')"
  wakeups="$(awk -v s="$((s1 - s0))" -v ms="$((t1 - t0))" 'BEGIN { printf "%.1f", s / (ms / 1000) }')"
fi

printf '(b) home page animating: %s %% of one core over 10 s, %s main-thread wake-ups per second (goal at most 35 %%)\n' \
  "$animating" "$animating_wakeups"
printf '(c) first paint of the home page: %d ms after start (goal under 400 ms); resident memory after 5 s: %d MB (goal under 80 MB)\n' \
  "$first_paint_ms" "$((rss_kb / 1024))"
if [ -n "$hidden" ]; then
  printf '(d) window not shown: %s %% of one core, %s main-thread wake-ups per second over 10 s (goal: none from the page)\n' \
    "$hidden" "$wakeups"
else
  echo "(d) skipped: no xdotool to unmap the window"
fi
