#!/usr/bin/env bash
# Times `tablor -golang` on tables whose column names are column1, column2, ... columnN.
# Usage: bench/tablor-column-names/run.sh [path of tablor or of its folder] [runs]
# (default build/bin/tablor, 3 runs).
#
# Every later column's replacements rewrite the "column" in each earlier name again, so the Go
# text grows with the square of N: about 62 MB for the 1,450 columns of the largest table that
# still fits the 64 MiB limit. Building it costs time in proportion to that text, so the time per
# megabyte printed for each N stays about the same. Twice as many columns would pass the limit:
# that table ends at once with the fatal line, before any of its text is built.
set -euo pipefail

bin=${1:-build/bin/tablor}
[[ -d $bin ]] && bin=$bin/tablor
runs=${2:-3}
if [[ ! -x $bin ]]; then
  echo "tablor not found at $bin; build it first (make build)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One table of `n` columns named column1 ... columnN, alternately TEXT and INT.
describe() {
  awk -v n="$1" 'BEGIN {
    printf "[{\"name\": \"wide\", \"key\": [\"column1\"], \"columns\": [\n"
    for (c = 1; c <= n; c++) {
      printf "  {\"name\": \"column%d\", \"type\": \"%s\"}%s\n", c, c % 2 ? "TEXT" : "INT", c < n ? "," : ""
    }
    printf "]}]\n"
  }' >"$work/$1.json"
}

# Best of `runs` in nanoseconds for `n` columns; one unmeasured run first keeps the output and
# the status, which the limit decides.
measure() {
  local n=$1 start end ns i best=0 status=0
  describe "$n"
  "$bin" -golang -i "$work/$n.json" >"$work/$n.go" 2>"$work/$n.err" || status=$?
  for ((i = 1; i <= runs; i++)); do
    start=$(date +%s%N)
    "$bin" -golang -i "$work/$n.json" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    ns=$((end - start))
    if [[ $best -eq 0 || $ns -lt $best ]]; then best=$ns; fi
  done
  local bytes
  bytes=$(wc -c <"$work/$n.go")
  if [[ $status -eq 0 ]]; then
    awk -v n="$n" -v b="$bytes" -v t="$best" 'BEGIN {
      printf "%5d columns: %10d bytes of Go in %6.3f s, %5.1f ms per MB\n", n, b, t / 1e9, t / 1e6 / (b / 1e6)
    }'
  else
    awk -v n="$n" -v t="$best" 'BEGIN {
      printf "%5d columns: over the limit, ended with status 1 after %6.3f s\n", n, t / 1e9
    }'
    tail -n 1 "$work/$n.err" | cut -c 21-200
  fi
}

for n in 181 362 725 1450 2900; do
  measure "$n"
done
