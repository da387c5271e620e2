#!/usr/bin/env bash
# Counts how well tablor's warnings predict the tools' refusals on random hostile tables: for
# each of SQLite, PostgreSQL, go build and go vet, the refusals, those a warning foretold, those
# missed, and the warnings where the tool accepted the text.
# Usage: bench/tablor-refusals/run.sh [path of tablor or of its folder] [tables] [seed]
# (default build/bin/tablor, 400 tables, seed 1). Each table has one to four columns; every
# name, the table's, the columns' and sometimes the key's, is drawn from the hostile name classes
# of tablor/tests/go/refusals/main.go, where the generator lives. Needs Go, the SQL drivers and
# PostgreSQL (make test-deps); takes about a minute.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-build/bin/tablor}
[[ -d $bin ]] && bin=$bin/tablor
tables=${2:-400}
seed=${3:-1}
if [[ ! -x $bin ]]; then
  echo "tablor not found at $bin; build it first (make build)" >&2
  exit 1
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/tablor/tests/go/proof.sh" refusals "$bin" "$work/refusals" -sample "$tables" -seed "$seed"
