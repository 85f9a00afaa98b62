#!/usr/bin/env bash
# The real-window benchmark: plimedit in a 960 x 720 window beside the bare
# SDL2 program (bare_window), both on an X server of our own (Xvfb), driven
# with xdotool. CPU is the processes' own time from /proc (all threads, in
# nanoseconds) over a stretch of wall time; start to first full frame is from
# launch to the last frame sent before the window goes quiet, from the frame
# log that both programs write (PLIM_FRAME_LOG). plimedit (changed
# rectangles) and the bare program's references run in turn, BENCH_ROUNDS
# times (default 5), each round one launch of each; the start is measured
# apart, five launches of plimedit a round, each beside one of the bare
# program, and its median is of every launch: one start moves by a third
# from launch to launch, and the middle of three launches in a row of each
# moved past the target by chance. Both programs are started through env(1),
# so that neither pays one exec more. The whole-frame path and its references
# run once, for comparison alone.
#
#   window_bench.sh [--smoke] BINDIR
#
# Prints one BENCH line a measure, of the medians over the rounds (see
# bench/run_all.sh, which judges the targets), then a table for the reader.
# --smoke runs one short round, with the whole-frame path's reference alone:
# it only shows that the benchmark still runs.
# BENCH_SECONDS sets the length of each CPU measurement (default 3).
# The numbers are only as quiet as the machine: other work on it shows up.
set -euo pipefail

smoke=0
if [[ ${1:-} == --smoke ]]; then
  smoke=1
  shift
fi
if [[ $# -ne 1 || ! -x $1/plimedit || ! -x $1/bare_window ]]; then
  echo "usage: window_bench.sh [--smoke] BINDIR (holding plimedit and bare_window)" >&2
  exit 64
fi
bin=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${BENCH_SECONDS:-3}
rounds=${BENCH_ROUNDS:-5}
settle=1
starts=5
if ((smoke)); then
  starts=1
  seconds=1
  rounds=1
  settle=0.5
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window_bench: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/plimbench.XXXXXX")
xvfb_pid=""
program_pid=""
cleanup() {
  [[ -n $program_pid ]] && kill -KILL "$program_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of our own on a display it picks; 1280 x 1024 makes the
# editor's window 960 x 720 (scale 3).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 150); do
  [[ $(wc -l <"$work/display") -ge 1 ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { echo "window_bench: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(head -n 1 "$work/display")"

now_us() { echo "${EPOCHREALTIME/./}"; }

cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'
}

# Percent of one core that PID uses over the measuring time.
cpu_percent() {
  local c0 t0 c1 t1
  c0=$(cpu_ns "$1")
  t0=$(now_us)
  sleep "$seconds"
  c1=$(cpu_ns "$1")
  t1=$(now_us)
  awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.2f", c / t / 10 }'
}

rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }

# Starts a program with a fresh frame log; sets program_pid and started_us.
launch() {
  local dir=$1
  shift
  : >"$work/frames"
  # The pointer outside the window, so that no pointer move follows the start.
  xdotool mousemove 0 0
  started_us=$(now_us)
  (cd "$dir" && PLIM_FRAME_LOG="$work/frames" exec "$@") >"$work/out" 2>&1 &
  program_pid=$!
}

# Milliseconds from launch to the first frame sent (first), or to the last
# frame sent before 1.5 s of quiet (quiet): the editor's first full frame.
frame_ms() {
  local which=$1 last="" quiet=0 line
  for _ in $(seq 200); do
    sleep 0.1
    if [[ $which == first ]]; then
      last=$(head -n 1 "$work/frames")
      [[ -n $last ]] && break
      continue
    fi
    line=$(tail -n 1 "$work/frames")
    if [[ -n $line && $line == "$last" ]]; then
      quiet=$((quiet + 1))
      ((quiet >= 15)) && break
    else
      quiet=0
      last=$line
    fi
  done
  [[ -n $last ]] || { echo "window_bench: no frame from $(cat "$work/out")" >&2; exit 3; }
  awk -v f="${last%% *}" -v s="$started_us" 'BEGIN { printf "%.0f", (f / 1000 - s) / 1000 }'
}

frames_sent() { wc -l <"$work/frames"; }

# Starts a program, left running, and sets started_ms to its start.
start_one() {
  local which=$1 dir=$2
  shift 2
  launch "$dir" "$@"
  started_ms=$(frame_ms "$which")
}

# A program that is gone before it is stopped has failed the run, whatever it
# measured; one that does not end within 10 s of the request is killed.
stop_program() {
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "window_bench: the program ended before it was stopped: $(cat "$work/out")" >&2
    exit 3
  fi
  kill -TERM "$program_pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

window_of() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --pid "$1" | head -n 1) || true
  [[ -n $id ]] || { echo "window_bench: no window from $(cat "$work/out")" >&2; exit 3; }
  echo "$id"
}

# Editor screen coordinates to the window's, at scale 3.
at() { echo $((3 * $1 + 1)) $((3 * $2 + 1)); }
move() { xdotool mousemove --window "$window" $(at "$1" "$2"); }
click() {
  move "$1" "$2"
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
  sleep 0.15
}

# Sweeps the pointer over the map about 60 times a second while measuring.
sweep_percent() {
  local -a moves=()
  local n=$((seconds * 60 + 30)) i
  for ((i = 0; i < n; ++i)); do
    local phase=$((i % 100)) x y
    x=$((30 + (phase < 50 ? phase : 100 - phase) * 2))
    y=$((60 + (i % 37) * 3))
    moves+=(mousemove --window "$window" $(at "$x" "$y") sleep 0.0166)
  done
  xdotool "${moves[@]}" &
  local sweeper=$!
  local before
  before=$(frames_sent)
  sleep 0.3
  sweep=$(cpu_percent "$program_pid")
  sweep_fps=$(( ($(frames_sent) - before) / (seconds + 1) ))
  wait "$sweeper" || true
}

# A folder for plimedit to run in, with its data, the sample save and game.
fresh_run() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp -r "$src/boxgfx" "$src/plimgfx" "$work/run/"
  cp "$src/samples/SAMPLE.SAV" "$work/run/"
  cp -r "$src/samples/game" "$work/run/game"
}

# The starts of a round: plimedit (to its first full frame) and the bare
# program (to its one frame) launched in turn, starts times, each stopped
# before the next; the times are added to the lists in all_surface[start]
# and all_wait_ref[start].
measure_starts() {
  local i
  fresh_run
  for ((i = 1; i <= starts; ++i)); do
    start_one quiet "$work/run" env PLIM_PRESENT=surface "$bin/plimedit" SAMPLE.SAV game
    stop_program
    all_surface[start]="${all_surface[start]:-} $started_ms"
    start_one first "$work" env "$bin/bare_window" wait
    stop_program
    all_wait_ref[start]="${all_wait_ref[start]:-} $started_ms"
  done
}

# One run of plimedit through the situations; results in the named array.
measure_editor() {
  local -n result=$1
  shift
  fresh_run
  start_one quiet "$work/run" env "$@" "$bin/plimedit" SAMPLE.SAV game
  result[start]=$started_ms
  window=$(window_of "$program_pid")
  move 200 20   # over the title bar, where nothing answers the pointer
  sleep "$settle"
  result[idle]=$(cpu_percent "$program_pid")
  result[rss]=$(rss_mb "$program_pid")
  sweep_percent
  result[sweep]=$sweep
  result[sweep_fps]=$sweep_fps
  click 80 170   # a territory: its dialog opens
  move 100 135   # inside the dialog, over no widget
  sleep "$settle"
  result[dialog]=$(cpu_percent "$program_pid")
  click 140 100  # the peasants box: the cursor blinks
  move 100 135   # the pointer off the cursor, which it would cover
  sleep 0.3
  result[edit]=$(cpu_percent "$program_pid")
  xdotool key Escape
  sleep 0.3
  xdotool key Escape
  sleep 0.5
  click 285 70   # Pictures
  sleep 0.5
  click 204 100  # View
  sleep "$settle"
  sleep 1
  result[viewer]=$(cpu_percent "$program_pid")
  xdotool key space
  sleep 0.3
  xdotool key Escape
  sleep 0.3
  stop_program
}

# One run of the bare program; sets the named array's cpu, start and rss.
measure_bare() {
  local -n result=$1
  shift
  start_one first "$work" env "$bin/bare_window" "$@"
  result[start]=$started_ms
  sleep "$settle"
  result[cpu]=$(cpu_percent "$program_pid")
  result[rss]=$(rss_mb "$program_pid")
  stop_program
}

# Each round's figures are added to the lists in all_*; the medians go to
# the arrays of the same names.
declare -A surface texture wait_ref cursor_ref pointer_ref whole3_ref whole60_ref
declare -A all_surface all_wait_ref all_cursor_ref all_pointer_ref
gather() {
  local -n from=$1 to=$2
  local key
  for key in "${!from[@]}"; do to[$key]="${to[$key]:-} ${from[$key]}"; done
}
median_of() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
medians() {
  local -n from=$1 to=$2
  local key
  for key in "${!from[@]}"; do to[$key]=$(median_of "${from[$key]}"); done
}
for ((round = 1; round <= rounds; ++round)); do
  declare -A one=()
  echo "Round $round of $rounds: the starts, then plimedit (changed rectangles), then the bare SDL2 window..." >&2
  measure_starts
  # The starts of these runs are single launches: the round's own are above.
  measure_editor one PLIM_PRESENT=surface
  unset 'one[start]'
  gather one all_surface
  for ref in wait_ref:wait cursor_ref:"rect 3 4 1" pointer_ref:"rect 60 16 16"; do
    one=()
    # shellcheck disable=SC2086
    measure_bare one ${ref#*:}
    unset 'one[start]'
    gather one "all_${ref%%:*}"
  done
done
medians all_surface surface
medians all_wait_ref wait_ref
medians all_cursor_ref cursor_ref
medians all_pointer_ref pointer_ref
if ((smoke)); then
  # One step of each kind is enough to show it still runs.
  for key in "${!surface[@]}"; do texture[$key]=${surface[$key]}; done
  for key in "${!cursor_ref[@]}"; do whole3_ref[$key]=${cursor_ref[$key]} whole60_ref[$key]=${pointer_ref[$key]}; done
  measure_bare whole60_ref whole 60
else
  echo "Once, for comparison: plimedit's whole frames (PLIM_PRESENT=texture) and the bare texture path..." >&2
  measure_editor texture PLIM_PRESENT=texture
  measure_bare whole3_ref whole 3
  measure_bare whole60_ref whole 60
fi

# A BENCH line: measure, plimedit's median, the reference's, unit, target.
bench() { printf 'BENCH\twindow: %s\t%s\t%s\t%s\t%s\n' "$@"; }
bench "main screen idle, CPU" "${surface[idle]}" "${wait_ref[cpu]}" "%" "+0.5"
bench "open dialog, pointer still, CPU" "${surface[dialog]}" "${wait_ref[cpu]}" "%" "+0.5"
bench "edit box blinking, CPU" "${surface[edit]}" "${cursor_ref[cpu]}" "%" "x2"
bench "pointer moving 60/s, CPU" "${surface[sweep]}" "${pointer_ref[cpu]}" "%" "x3"
bench "picture viewer waiting, CPU" "${surface[viewer]}" "${wait_ref[cpu]}" "%" "+0.5"
bench "start to first full frame" "${surface[start]}" "${wait_ref[start]}" "ms" "x1.1"
bench "resident memory, main screen" "${surface[rss]}" "${wait_ref[rss]}" "MB" "x1.5"

# The reader's table, plimedit's whole frames beside.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f ×", a / b; else printf "-" }'; }
row() {
  local name=$1 ours=$2 ref=$3 unit=$4 fallback=$5 fallback_ref=$6
  printf '| %s | %s %s | %s %s | %s | %s %s | %s %s | %s |\n' "$name" "$ours" "$unit" "$ref" "$unit" \
    "$(ratio "$ours" "$ref")" "$fallback" "$unit" "$fallback_ref" "$unit" "$(ratio "$fallback" "$fallback_ref")"
}

echo
echo "| Situation | plimedit | bare SDL2 | ratio | plimedit, whole frames | bare SDL2, whole frames | ratio |"
echo "|---|---|---|---|---|---|---|"
row "Main screen, nothing happening (CPU)" "${surface[idle]}" "${wait_ref[cpu]}" "%" "${texture[idle]}" "${wait_ref[cpu]}"
row "Open dialog, pointer still (CPU)" "${surface[dialog]}" "${wait_ref[cpu]}" "%" "${texture[dialog]}" "${wait_ref[cpu]}"
row "Edit box blinking, 3 changes/s (CPU)" "${surface[edit]}" "${cursor_ref[cpu]}" "%" "${texture[edit]}" "${whole3_ref[cpu]}"
row "Pointer moving, ~60 moves/s (CPU)" "${surface[sweep]}" "${pointer_ref[cpu]}" "%" "${texture[sweep]}" "${whole60_ref[cpu]}"
row "Picture viewer waiting for a key (CPU)" "${surface[viewer]}" "${wait_ref[cpu]}" "%" "${texture[viewer]}" "${wait_ref[cpu]}"
row "Start to first full frame" "${surface[start]}" "${wait_ref[start]}" "ms" "${texture[start]}" "${whole60_ref[start]}"
row "Resident memory, main screen" "${surface[rss]}" "${wait_ref[rss]}" "MB" "${texture[rss]}" "${whole60_ref[rss]}"
echo
echo "Medians of $rounds rounds (the start: of $((rounds * starts)) launches; whole frames: one). Frames sent while the pointer moved: ${surface[sweep_fps]}/s"
echo "(whole frames: ${texture[sweep_fps]}/s). Bare SDL2: waiting; one 4 x 1 rectangle 3/s or one 16 x 16"
echo "rectangle 60/s through the window surface; whole frames 3/s or 60/s through a streaming texture."
echo "Load average: $(cut -d ' ' -f 1-3 /proc/loadavg)."
