#!/usr/bin/env bash
# The history benchmark: plimtool's commands that write through the save's
# history, or read it, beside history_floor doing the least such a command
# must (one journal fsync, one write, one save fsync; the journal read
# once), each a process of its own, run in turn ROUNDS times (default 31:
# each run is a few milliseconds, so fewer rounds let one slow start decide)
# and taken as medians.
#
#   history_bench.sh [--smoke] BINDIR
#
# Prints one BENCH line a measure (see bench/run_all.sh); --smoke runs each
# once, to show that the benchmark still runs. The commands run with
# --no-backup: the backup's copy is not the history's cost, and the floor has
# none. The numbers are only as quiet as the machine.
set -euo pipefail

smoke=0
if [[ ${1:-} == --smoke ]]; then
  smoke=1
  shift
fi
if [[ $# -ne 1 || ! -x $1/plimtool || ! -x $1/history_floor ]]; then
  echo "usage: history_bench.sh [--smoke] BINDIR (holding plimtool and history_floor)" >&2
  exit 64
fi
bin=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${ROUNDS:-31}
entries=1000
if ((smoke)); then
  rounds=1
  entries=20
fi
tool=$bin/plimtool
floor=$bin/history_floor

work=$(mktemp -d "${TMPDIR:-/tmp}/plimhistory.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_STATE_HOME=$work/state
cp "$src/samples/SAMPLE.SAV" GAME.SAV
save_bytes=$(stat -c %s GAME.SAV)
quiet() { "$@" >/dev/null 2>&1 || { echo "history_bench: failed: $*" >&2; "$@" >&2 || true; exit 3; }; }

# Two edits of every record (each territory's peasants, each knight's gold
# one and two up), so that every apply changes all 23.
"$tool" show GAME.SAV --json >base.json
for step in 1 2; do
  awk -v d="$step" '/"(peasants|gold)":/ { match($0, /-?[0-9]+/); $0 = substr($0, 1, RSTART - 1) (substr($0, RSTART, RLENGTH) + d) substr($0, RSTART + RLENGTH) } { print }' \
    base.json >edit$step.json
done

journal_of() { ls "$XDG_STATE_HOME"/plimedit/*.journal 2>/dev/null | head -n 1; }
# A journal of ENTRIES edits, kept beside the save as it then is.
make_history() {
  local n=$1 i
  "$tool" history GAME.SAV --clear >/dev/null 2>&1 || true
  for ((i = 1; i <= n; ++i)); do quiet "$tool" set GAME.SAV --no-backup "territory.york.peasants=$((i % 2 + 100))"; done
}
# The save and its journal kept as they are (no journal: an empty history),
# and brought back.
keep() {
  cp GAME.SAV "$1.sav"
  rm -f "$1.journal"
  [[ -e $journal ]] && cp "$journal" "$1.journal"
  return 0
}
bring_back() {
  cp "$1.sav" GAME.SAV
  if [[ -e $1.journal ]]; then cp "$1.journal" "$journal"; else rm -f "$journal"; fi
}

now_us() { echo "${EPOCHREALTIME/./}"; }
# Microseconds that one run of the command takes.
took() {
  local t0 t1
  t0=$(now_us)
  "$@" >/dev/null 2>&1 || { echo "history_bench: failed: $*" >&2; exit 3; }
  t1=$(now_us)
  echo $((t1 - t0))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v u="$1" 'BEGIN { printf "%.2f", u / 1000 }'; }
bench_line() { printf 'BENCH\t%s\t%s\t%s\tms\t%s\n' "$1" "$(ms "$2")" "$(ms "$3")" "$4"; }

# The journal's entry for a whole apply, in bytes, from one untimed run.
make_history 1
journal=$(journal_of)
before=$(stat -c %s "$journal")
quiet "$tool" apply GAME.SAV edit1.json --no-backup
apply_entry=$(($(stat -c %s "$journal") - before))
before=$(stat -c %s "$journal")
quiet "$tool" set GAME.SAV --no-backup territory.york.peasants=7
set_entry=$(($(stat -c %s "$journal") - before))

# apply and set, interleaved with their floors; the journal as it was
# (empty, or ENTRIES edits) before each run.
declare -a apply0=() apply1000=() floor0=() floor1000=() set1000=() setfloor=()
cp "$src/samples/SAMPLE.SAV" GAME.SAV   # every record as in base.json again
make_history "$entries"
keep full
"$tool" history GAME.SAV --clear >/dev/null
keep empty
for ((r = 0; r < rounds; ++r)); do
  edit=edit$((r % 2 + 1)).json
  bring_back empty
  apply0+=("$(took "$tool" apply GAME.SAV "$edit" --no-backup)")
  bring_back empty
  floor0+=("$(took "$floor" write "$journal" GAME.SAV "$apply_entry" 0 "$save_bytes")")
  bring_back full
  apply1000+=("$(took "$tool" apply GAME.SAV "$edit" --no-backup)")
  bring_back full
  floor1000+=("$(took "$floor" write "$journal" GAME.SAV "$apply_entry" 0 "$save_bytes")")
  bring_back full
  set1000+=("$(took "$tool" set GAME.SAV --no-backup "territory.york.peasants=$((r + 200))")")
  bring_back full
  setfloor+=("$(took "$floor" write "$journal" GAME.SAV "$set_entry" 368 16)")
done

# history, undo and redo on the journal of ENTRIES edits.
bring_back full
quiet "$tool" undo GAME.SAV --no-backup
keep undone
declare -a hist=() histfloor=() undo=() undofloor=() redo=() redofloor=()
for ((r = 0; r < rounds; ++r)); do
  bring_back full
  hist+=("$(took "$tool" history GAME.SAV)")
  histfloor+=("$(took "$floor" read "$journal")")
  undo+=("$(took "$tool" undo GAME.SAV --no-backup)")
  bring_back full
  undofloor+=("$(took "$floor" step "$journal" GAME.SAV 368 16)")
  bring_back undone
  redo+=("$(took "$tool" redo GAME.SAV --no-backup)")
  bring_back undone
  redofloor+=("$(took "$floor" step "$journal" GAME.SAV 368 16)")
done

a0=$(median "${apply0[@]}")
a1=$(median "${apply1000[@]}")
bench_line "history: apply of 23 records, empty journal" "$a0" "$(median "${floor0[@]}")" x1.5
bench_line "history: apply of 23 records, $entries entries" "$a1" "$(median "${floor1000[@]}")" x1.5
bench_line "history: apply, $entries entries beside none" "$a1" "$a0" x1.2
bench_line "history: set, $entries entries" "$(median "${set1000[@]}")" "$(median "${setfloor[@]}")" x1.5
bench_line "history: history of $entries entries" "$(median "${hist[@]}")" "$(median "${histfloor[@]}")" x2
bench_line "history: undo, $entries entries" "$(median "${undo[@]}")" "$(median "${undofloor[@]}")" x2
bench_line "history: redo, $entries entries" "$(median "${redo[@]}")" "$(median "${redofloor[@]}")" x2
