#!/usr/bin/env bash
# Times `tablor -sql` on a generated description of 5,000 tables of 20 columns (about 4 MB).
# Usage: bench/tablor-sql/run.sh [path of tablor or of its folder] [runs]
# (default build/bin/tablor, 10 runs). Expect well under 0.1 s per run on a release build.
set -euo pipefail

bin=${1:-build/bin/tablor}
[[ -d $bin ]] && bin=$bin/tablor
runs=${2:-10}
if [[ ! -x $bin ]]; then
  echo "tablor not found at $bin; build it first (make build)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk 'BEGIN {
  printf "[\n"
  for (t = 0; t < 5000; t++) {
    printf "{\"name\":\"table_%04d\",\"key\":[\"c_00\",\"c_01\"],\"columns\":[\n", t
    for (c = 0; c < 20; c++) {
      type = c % 2 ? "INT" : "TEXT"
      attr = c == 0 ? "NOT NULL" : (c % 5 == 1 ? "DEFAULT 0" : "")
      printf "{\"name\":\"c_%02d\",\"type\":\"%s\",\"attr\":\"%s\"}%s\n", c, type, attr, c < 19 ? "," : ""
    }
    printf "]}%s\n", t < 4999 ? "," : ""
  }
  printf "]\n"
}' >"$work/tables.json"

bytes=$(wc -c <"$work/tables.json")
echo "input: $work/tables.json, $bytes bytes, 5000 tables x 20 columns"

# One unmeasured run checks that the output is complete and warms the file cache.
"$bin" -sql -i "$work/tables.json" >"$work/out.sql"
tables=$(grep -c '^CREATE TABLE' "$work/out.sql")
if [[ $tables -ne 5000 ]]; then
  echo "expected 5000 tables in the output, found $tables" >&2
  exit 1
fi

total=0
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s%N)
  "$bin" -sql -i "$work/tables.json" >/dev/null
  end=$(date +%s%N)
  ns=$((end - start))
  total=$((total + ns))
  printf 'run %2d: %d.%03d s\n' "$i" $((ns / 1000000000)) $((ns / 1000000 % 1000))
done
avg=$((total / runs))
printf 'mean:   %d.%03d s per run (%d runs)\n' $((avg / 1000000000)) $((avg / 1000000 % 1000)) "$runs"
