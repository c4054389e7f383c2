#!/usr/bin/env bash
# The whole program on the home page under a real X server (Xvfb), with the virtual mouse on cable
# and receiver, in a config and runtime directory of its own, at device-pixel ratio 1 and 2
# (QT_SCALE_FACTOR; the screen is 1920 × 1080, or 3840 × 2160 at ratio 2, so that the 1550 × 810
# window fits). For each ratio:
#   - first paint: time from the process start to the home page's first paint, the median of five
#     starts;
#   - frames per second reached, over 10 s after the field has started twinkling (6 s after start:
#     the pointer does not move), counted from the frames the field says it has shown;
#   - processor time per frame of the program and of the X server, each read from its
#     /proc/<pid>/stat over the same 10 s, and their sum;
#   - PSS of the program and of the X server (/proc/<pid>/smaps_rollup);
#   - with the window unmapped (xdotool, as a window system hides it): processor time and wake-ups of
#     the program's main thread over 10 s, which should both be nothing from the page.
# Where Chromium is installed, bench/canvas_figures.sh draws the same field on a canvas at the same
# size and ratio, and the program's per-frame cost (program + X server) is set against the
# canvas's: in three rounds (KV20_ROUNDS), each 10 s of the window and then the canvas while the
# window is unmapped, so that both are measured within the same minute; each round gives a ratio,
# and the median of them is the figure. (Without xdotool the window cannot be hidden: one round,
# and the canvas after it.) The machine's load average is printed with every run, since other work on it skews
# every figure here.
#
# Usage: bench/window_figures.sh [path to kv20]   (run by scripts/bench when xvfb-run exists)
#   KV20_RATIOS="1 2"   the ratios to measure;   KV20_CANVAS=off   leaves the canvas out (one round)
# Goals: 60 frames per second at both ratios; program + X server at most 0.15 × the canvas's processor
# time per frame; first paint under 150 ms; PSS of the program under 60 MB at both ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/${KV20_BUILD_DIR:-build-release}/src/kv20}"
[ -x "$program" ] || { echo "window_figures: no program at $program" >&2; exit 2; }

if [ -z "${KV20_WINDOW_FIGURES_RATIO:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "window_figures: skipped: no xvfb-run"; exit 0; }
  status=0
  for ratio in ${KV20_RATIOS:-1 2}; do
    screen="1920x1080x24"
    [ "$ratio" = 1 ] || screen="3840x2160x24"
    echo "load average before ratio $ratio: $(cut -d' ' -f1-3 /proc/loadavg)"
    profile_file="$(mktemp)"
    canvas_file="$(mktemp)"
    line="$(KV20_WINDOW_FIGURES_PROFILE="$profile_file" KV20_WINDOW_FIGURES_CANVAS="$canvas_file" \
      KV20_WINDOW_FIGURES_RATIO="$ratio" xvfb-run -a -s "-screen 0 $screen" "$0" "$program")" || {
      status=1
      rm -f "$profile_file" "$canvas_file"
      continue
    }
    # The canvas is measured between the window's rounds; where the window could not be hidden for
    # it, once after the window's run.
    if [ "${KV20_CANVAS:-on}" != off ] && [ ! -s "$canvas_file" ]; then
      "$root/bench/canvas_figures.sh" "$ratio" >"$canvas_file" || true
    fi
    echo "load average after ratio $ratio:  $(cut -d' ' -f1-3 /proc/loadavg)"
    # Where the median start spent its time, stage by stage.
    awk -v ratio="$ratio" -F';' '{
        printf "ratio %s: start-up profile of the median start (ms after the process started; each stage'"'"'s own share):\n", ratio
        last = 0
        for (i = 1; i <= NF; ++i) {
          split($i, kv, "=")
          printf "  %-28s at %4d ms  (+%d)\n", (i == 1 ? "libraries loaded, main" : kv[1]), kv[2], kv[2] - last
          last = kv[2]
        }
      }' "$profile_file"
    rm -f "$profile_file"
    # The inner run prints key=value pairs, with the program's and the X server's figure of each round;
    # the canvas a line of its own each round, of which the per-frame time is used.
    canvas_ms="$(sed -n 's/.* \([0-9.]*\) ms processor time per frame.*/\1/p' "$canvas_file" | paste -sd, -)"
    canvas="$(cat "$canvas_file")"
    rm -f "$canvas_file"
    awk -v line="$line" -v canvas_ms="${canvas_ms:-}" -v canvas="$canvas" '
      function verdict(met) { return met ? "met" : "MISSED" }
      function median(v, n,    i, j, t) {
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      }
      BEGIN {
        n = split(line, pairs, " ")
        for (i = 1; i <= n; ++i) { split(pairs[i], kv, "="); f[kv[1]] = kv[2] }
        total = f["program_ms"] + f["x_ms"]
        printf "ratio %s: %.1f frames per second (goal 60) %s\n", f["ratio"], f["fps"], verdict(f["fps"] >= 59)
        rounds = split(f["programs"], programs, ",")
        split(f["xs"], xs, ",")
        canvases = split(canvas_ms, canvasMs, ",")
        split(canvas, canvasLines, "\n")
        if (canvases == rounds && rounds > 1) {
          # Each round against the canvas measured right after it.
          for (i = 1; i <= rounds; ++i) {
            ratios[i] = (programs[i] + xs[i]) / canvasMs[i]
            printf "ratio %s: round %d: program %.2f ms + X server %.2f ms = %.2f ms a frame; %s; %.3f x\n",
              f["ratio"], i, programs[i], xs[i], programs[i] + xs[i], canvasLines[i], ratios[i]
          }
          m = median(ratios, rounds)
          printf "ratio %s: processor time per frame, medians of %d rounds: program %.2f ms + X server %.2f ms\n",
            f["ratio"], rounds, f["program_ms"], f["x_ms"]
          printf "ratio %s: program + X server = %.3f x the canvas per frame, median of the rounds (goal at most 0.15) %s\n",
            f["ratio"], m, verdict(m <= 0.15)
        } else {
          printf "ratio %s: processor time per frame: program %.2f ms + X server %.2f ms = %.2f ms\n",
            f["ratio"], f["program_ms"], f["x_ms"], total
          if (canvases == 1)
            printf "ratio %s: %s\nratio %s: program + X server = %.3f x the canvas per frame (goal at most 0.15) %s\n",
              f["ratio"], canvas, f["ratio"], total / canvasMs[1], verdict(total <= 0.15 * canvasMs[1])
          else if (canvas != "")
            printf "ratio %s: %s\n", f["ratio"], canvas
        }
        gsub(",", " ", f["first_paints"])
        printf "ratio %s: first paint %d ms after start, median of %s (goal under 150 ms) %s\n", f["ratio"],
          f["first_paint_ms"], f["first_paints"], verdict(f["first_paint_ms"] < 150)
        printf "ratio %s: PSS program %.1f MB (goal under 60 MB) %s, X server %.1f MB\n", f["ratio"],
          f["program_pss_kb"] / 1024, verdict(f["program_pss_kb"] < 60 * 1024), f["x_pss_kb"] / 1024
        if (f["hidden_cpu_pct"] != "")
          printf "ratio %s: window unmapped: program %s %% of one core, %s main-thread wake-ups per second, X server %s %%\n",
            f["ratio"], f["hidden_cpu_pct"], f["hidden_wakeups"], f["hidden_x_pct"]
        else
          printf "ratio %s: window unmapped: skipped (no xdotool)\n", f["ratio"]
      }'
  done
  exit $status
fi

# One ratio, inside xvfb-run.
ratio="$KV20_WINDOW_FIGURES_RATIO"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

ticks="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
pss_kb() { awk '/^Pss:/ { print $2 }' "/proc/$1/smaps_rollup"; }
# Context switches of the main thread: each is a wake-up or a preemption.
switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/task/$1/status"; }
now_ms() { date +%s%3N; }
# The X server of this display wrote its process id into its lock file.
xserver="$(tr -d ' ' <"/tmp/.X${DISPLAY#:}-lock")"
[ -d "/proc/$xserver" ] || { echo "window_figures: no X server process for $DISPLAY" >&2; exit 1; }

# A runtime directory of its own as well: the single-instance socket lives there, and a window the
# user has open must not take this start over.
mkdir -m 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work" KV20_VIRTUAL_MOUSE=both \
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$ratio"
# The home page says "first painted" and counts its shown frames only at debug level, which is off
# unless a rule turns it on.
export QT_LOGGING_RULES="kv20.ui.home.debug=true
kv20.startup.debug=true"
export QT_MESSAGE_PATTERN='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category} %{message}'

# First paint: the median of five starts, each run until its page is painted and then ended, a
# second apart (one start alone swings by tens of milliseconds with whatever else the machine does,
# and the end of one overlapping the next start slows that by as much). The last start stays for the
# frame figures.
first_paints=()
profiles=()
for run in 1 2 3 4 5; do
  # Each start with a config and runtime directory of its own, as the first start of a session: a
  # killed start leaves its lock and single-instance socket behind, which a later start would wait on.
  mkdir -m 700 "$work/runtime$run"
  : >"$work/log"
  start="$(now_ms)"
  XDG_CONFIG_HOME="$work/config$run" XDG_RUNTIME_DIR="$work/runtime$run" "$program" 2>"$work/log" &
  pid=$!
  # The time comes from the log line; the log is looked at seldom, so that the looking does not
  # take the processor from the start being measured.
  for _ in $(seq 20); do sleep 0.25; grep -q "first painted" "$work/log" && break; done
  painted="$(grep -m1 "first painted" "$work/log" | cut -d' ' -f1 || true)"
  [ -n "$painted" ] || { echo "window_figures: the home page was never painted" >&2; cat "$work/log" >&2; exit 1; }
  first_paints+=($(( $(date -d "$painted" +%s%3N) - start )))
  # The start-up profile of this start: each stage the program marks, in milliseconds after the
  # process was started (before "main", the loading of the libraries).
  profiles+=("$(awk -v start="$start" '/ startup / {
      cmd = "date -d " $1 " +%s%3N"; cmd | getline ms; close(cmd)
      sub(/ at [0-9]+ ms$/, ""); sub(/^.* startup /, "")
      printf "%s%s=%d", sep, $0, ms - start; sep = ";"
    }' "$work/log")")
  [ "$run" = 5 ] && break
  kill "$pid"; wait "$pid" 2>/dev/null || true
  sleep 1
  pid=""
done
first_paint_ms="$(printf '%s\n' "${first_paints[@]}" | sort -n | sed -n 3p)"
# The profile of the start whose first paint was the median one.
for run in 0 1 2 3 4; do
  [ "${first_paints[$run]}" = "$first_paint_ms" ] && { profile="${profiles[$run]}"; break; }
done
[ -z "${KV20_WINDOW_FIGURES_PROFILE:-}" ] || printf '%s\n' "$profile" >"$KV20_WINDOW_FIGURES_PROFILE"

wait_ms=$(( start + 6000 - $(now_ms) ))
[ "$wait_ms" -le 0 ] || sleep "$(awk -v ms="$wait_ms" 'BEGIN { print ms / 1000 }')"

# Frames shown between two wall-clock times: the field logs "showed frame N" every 30 frames.
frames_per_second() {
  awk -v t0="$1" -v t1="$2" '
    / showed frame / {
      cmd = "date -d " $1 " +%s%3N"; cmd | getline ms; close(cmd)
      n = $NF
      if (ms >= t0 && first == "") { first = ms; firstN = n }
      if (ms <= t1) { last = ms; lastN = n }
    }
    END { if (last > first) printf "%.2f", (lastN - firstN) / ((last - first) / 1000); else print 0 }' "$work/log"
}
# Processor ms per frame of so many ticks over so many frames.
per_frame() { awk -v c="$1" -v hz="$ticks" -v n="$2" 'BEGIN { if (n > 0) printf "%.3f", 1000 * c / hz / n; else print 0 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The frames' cost, in rounds: 10 s of the window, then (where the canvas is measured and the window
# can be hidden) the canvas with the window unmapped, so that the two are measured side by side in
# the same minute, whatever the machine's other work does over the whole run. Each round's program +
# X server time is set against its own canvas; the medians of the rounds are printed.
window=""
if command -v xdotool >/dev/null; then
  window="$(xdotool search --name "^Gaming Mouse KV20$" | head -1)"
fi
canvas_on=0
if [ "${KV20_CANVAS:-on}" != off ] && { command -v chromium || command -v chromium-browser; } >/dev/null; then
  canvas_on=1
fi
rounds=1
[ "$canvas_on" = 1 ] && [ -n "$window" ] && rounds="${KV20_ROUNDS:-3}"
fps_list=() program_list=() x_list=() canvas_list=()
for round in $(seq "$rounds"); do
  c0="$(cpu_ticks "$pid")"; x0="$(cpu_ticks "$xserver")"; t0="$(now_ms)"
  sleep 10
  c1="$(cpu_ticks "$pid")"; x1="$(cpu_ticks "$xserver")"; t1="$(now_ms)"
  if [ "$round" = 1 ]; then program_pss="$(pss_kb "$pid")"; x_pss="$(pss_kb "$xserver")"; fi
  fps="$(frames_per_second "$t0" "$t1")"
  frames="$(awk -v fps="$fps" -v ms="$((t1 - t0))" 'BEGIN { print fps * ms / 1000 }')"
  fps_list+=("$fps")
  program_list+=("$(per_frame "$((c1 - c0))" "$frames")")
  x_list+=("$(per_frame "$((x1 - x0))" "$frames")")
  if [ "$rounds" -gt 1 ]; then
    # The window unmapped stops the field, so the canvas has the machine to itself; mapped again,
    # the field runs on as before (the pointer has not moved, so it still twinkles).
    xdotool windowunmap "$window"
    line="$("$root/bench/canvas_figures.sh" "$ratio" || true)"
    [ -z "${KV20_WINDOW_FIGURES_CANVAS:-}" ] || printf '%s\n' "$line" >>"$KV20_WINDOW_FIGURES_CANVAS"
    canvas_list+=("$(sed -n 's/.* \([0-9.]*\) ms processor time per frame.*/\1/p' <<<"$line")")
    xdotool windowmap "$window"
    sleep 2
  fi
done
fps="$(median "${fps_list[@]}")"
program_ms="$(median "${program_list[@]}")"
x_ms="$(median "${x_list[@]}")"

hidden="" wakeups="" hidden_x=""
if command -v xdotool >/dev/null; then
  window="$(xdotool search --name "^Gaming Mouse KV20$" | head -1)"
  xdotool windowunmap "$window"
  sleep 1
  c0="$(cpu_ticks "$pid")"; x0="$(cpu_ticks "$xserver")"; s0="$(switches "$pid")"; t0="$(now_ms)"
  sleep 10
  c1="$(cpu_ticks "$pid")"; x1="$(cpu_ticks "$xserver")"; s1="$(switches "$pid")"; t1="$(now_ms)"
  percent() { awk -v c="$1" -v hz="$ticks" -v ms="$((t1 - t0))" 'BEGIN { printf "%.1f", 100 * c / hz / (ms / 1000) }'; }
  hidden="$(percent "$((c1 - c0))")"
  hidden_x="$(percent "$((x1 - x0))")"
  wakeups="$(awk -v s="$((s1 - s0))" -v ms="$((t1 - t0))" 'BEGIN { printf "%.1f", s / (ms / 1000) }')"
fi

echo "ratio=$ratio fps=$fps program_ms=$program_ms x_ms=$x_ms first_paint_ms=$first_paint_ms" \
  "programs=$(IFS=,; echo "${program_list[*]}") xs=$(IFS=,; echo "${x_list[*]}") canvases=$(IFS=,; echo "${canvas_list[*]}")" \
  "first_paints=$(IFS=,; echo "${first_paints[*]}")" \
  "program_pss_kb=$program_pss x_pss_kb=$x_pss hidden_cpu_pct=$hidden hidden_wakeups=$wakeups hidden_x_pct=$hidden_x"
