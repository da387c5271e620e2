#!/usr/bin/env bash
# Times `tablor -golang` on a table of 300 columns and on one of 3,000 and prints the ratio.
# Usage: bench/tablor-golang/run.sh [path of tablor or of its folder] [runs] [copies]
# (default build/bin/tablor, 5 runs, 20 copies). Filling the clause snippets is linear in the
# number of columns, so the larger table should take about ten times as long, not a hundred,
# and well under a second on a release build.
#
# A run of the program costs tens of milliseconds before it writes anything, more than the
# 300-column table itself, so each description holds `copies` copies of its table and the time
# of a run on a one-column table is subtracted.
set -euo pipefail

bin=${1:-build/bin/tablor}
[[ -d $bin ]] && bin=$bin/tablor
runs=${2:-5}
copies=${3:-20}
if [[ ! -x $bin ]]; then
  echo "tablor not found at $bin; build it first (make build)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# `copies` tables of `n` columns that alternate between TEXT and INT.
describe() {
  awk -v name="$1" -v n="$2" -v copies="$3" 'BEGIN {
    printf "[\n"
    for (t = 0; t < copies; t++) {
      printf "  {\"name\": \"%s\", \"columns\": [\n", name
      for (c = 0; c < n; c++) {
        printf "    {\"name\": \"field_%04d\", \"type\": \"%s\", \"attr\": \"\"}%s\n", c, c % 2 ? "INT" : "TEXT", c < n - 1 ? "," : ""
      }
      printf "  ], \"key\": [\"field_0000\"]}%s\n", t < copies - 1 ? "," : ""
    }
    printf "]\n"
  }' >"$work/$1.json"
}
describe base 1 1
describe wide300 300 "$copies"
describe wide3000 3000 "$copies"

# Sets `best` to the best of `runs` in nanoseconds for the description `name`; one unmeasured
# run first checks the output and warms the caches.
best=0
measure() {
  local name=$1 columns=$2 tables=$3 start end ns i found
  "$bin" -golang -i "$work/$name.json" >"$work/$name.go"
  # Each INT column has a condition in each of the five where and set clauses.
  found=$(grep -c "Field_[0-9]* > 0 {" "$work/$name.go" || true)
  if [[ $found -ne $((columns / 2 * 5 * tables)) ]]; then
    echo "unexpected output for $name: $found INT conditions" >&2
    exit 1
  fi
  best=0
  for ((i = 1; i <= runs; i++)); do
    start=$(date +%s%N)
    "$bin" -golang -i "$work/$name.json" >/dev/null
    end=$(date +%s%N)
    ns=$((end - start))
    if [[ $best -eq 0 || $ns -lt $best ]]; then best=$ns; fi
  done
  printf '%-9s %2d x %4d columns, %9d bytes of Go: best run %d.%03d s of %d\n' "$name" \
    "$tables" "$columns" "$(wc -c <"$work/$name.go")" $((best / 1000000000)) \
    $((best / 1000000 % 1000)) "$runs"
}

measure base 1 1
base=$best
measure wide300 300 "$copies"
small=$(((best - base) / copies))
measure wide3000 3000 "$copies"
large=$(((best - base) / copies))
awk -v s="$small" -v l="$large" 'BEGIN {
  printf "per table: 300 columns %.2f ms, 3000 columns %.2f ms\n", s / 1e6, l / 1e6
  if (s <= 0) s = 1
  printf "ratio 3000/300: %.1f (linear is about 10, quadratic about 100)\n", l / s
}'
