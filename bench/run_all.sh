#!/usr/bin/env bash
# make bench: every benchmark in turn, each printing its BENCH lines
#   BENCH<TAB>measure<TAB>value<TAB>floor<TAB>unit<TAB>target
# (value and floor medians of runs interleaved with the floor; target x1.5,
# value/floor at most 1.5, or +0.5, value - floor at most 0.5 in unit), then
# one table of them all. Exits 1 when a target is missed or a benchmark did
# not finish.
#
#   run_all.sh BINDIR WEB_BUILD [LOG]
#
# Each benchmark's own output goes to LOG (default BINDIR/../bench.log); the
# table goes to standard output and to BINDIR/../bench-table.md.
set -uo pipefail

if [[ $# -lt 2 || ! -d $1 ]]; then
  echo "usage: run_all.sh BINDIR WEB_BUILD [LOG]" >&2
  exit 64
fi
bin=$(cd "$1" && pwd)
web_build=$2
here=$(cd "$(dirname "$0")" && pwd)
log=${3:-$bin/../bench.log}
table=$bin/../bench-table.md
: >"$log"
lines=$(mktemp)
trap 'rm -f "$lines"' EXIT

failed=()
run() {
  local name=$1
  shift
  echo "== $name" | tee -a "$log" >&2
  local start=$SECONDS
  "$@" 2>&1 | tee -a "$log" | grep -a "^BENCH	" >>"$lines"
  local status=${PIPESTATUS[0]}
  # The targets are the table's to judge: a benchmark that fails has not run.
  if ((status != 0)); then failed+=("$name (status $status)"); fi
  echo "   $((SECONDS - start)) s" >&2
}

run platform_bench "$bin/platform_bench"
run archive_bench "$bin/archive_bench"
run batch_bench "$bin/batch_bench"
run history_bench "$here/history/history_bench.sh" "$bin"
run web_bench node "$here/web/web_bench.mjs" --web-build "$web_build"
run window_bench "$here/window/window_bench.sh" "$bin"

{
  echo "| Measure | Value | Floor | Ratio | Target | |"
  echo "|---|---|---|---|---|---|"
  awk -F '\t' '
    {
      value = $3 + 0; floor = $4 + 0; unit = $5; target = $6
      ratio = floor > 0 ? sprintf("%.2fx", value / floor) : "-"
      if (substr(target, 1, 1) == "x") {
        met = floor > 0 && value <= substr(target, 2) * floor
        shown = "within " substr(target, 2) "x"
      } else {
        met = value - floor <= substr(target, 2) + 0
        shown = "within " target " " unit
      }
      printf "| %s | %s %s | %s %s | %s | %s | %s |\n", $2, $3, unit, $4, unit, ratio, shown, met ? "MET" : "MISSED"
    }' "$lines"
} | tee "$table"

total=$(wc -l <"$lines")
missed=$(grep -c "MISSED |$" "$table" || true)
echo
echo "$total measures, $((total - missed)) met, $missed missed; load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
for f in "${failed[@]}"; do echo "did not finish: $f"; done
if ((total == 0 || missed > 0 || ${#failed[@]} > 0)); then exit 1; fi
