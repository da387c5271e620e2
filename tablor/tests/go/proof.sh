#!/usr/bin/env bash
# Compile-and-run proof of tablor's Go output, in GOPATH mode with the system's Go packages only.
# Usage: proof.sh build TABLOR WORK   generate the sample packages and SQL, go vet and go build
#        proof.sh sqlite WORK         run the built program against SQLite
#        proof.sh postgres WORK       run it against a throwaway PostgreSQL server
#        proof.sh refusals TABLOR WORK [FLAG...]
#                                     check tablor's warnings against SQLite, a throwaway
#                                     PostgreSQL server, go build and go vet (refusals/main.go)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

# No modules, no proxy, no downloads: every import must resolve from GOPATH.
export GO111MODULE=off GOFLAGS= GOPROXY=off GOTOOLCHAIN=local
if ! command -v go >/dev/null 2>&1; then
  echo "proof: go not found (make test installs golang-go)" >&2
  exit 1
fi

mode=${1:-}
case "$mode" in
  build)
    tablor=$2 work=$3
    ;;
  refusals)
    tablor=$2 work=$3
    shift 3
    ;;
  sqlite | postgres)
    work=$2
    ;;
  *)
    echo "usage: $0 build TABLOR WORK | sqlite WORK | postgres WORK | refusals TABLOR WORK" >&2
    exit 2
    ;;
esac

export GOPATH="$work/gopath:${GOCODE:-/usr/share/gocode}"
if [ -z "${HOME:-}" ] && [ -z "${XDG_CACHE_HOME:-}" ] && [ -z "${GOCACHE:-}" ]; then
  export GOCACHE="$work.gocache"
fi

# The five statements of the worked example, as the debug printouts must show them.
worked_example=(
  'INSERT INTO users (name, age) VALUES ($1, $2)'
  'SELECT name, age FROM users WHERE name = $1 ORDER BY age'
  'UPDATE users SET name = $1, age = $2 WHERE age = $3'
  'DELETE FROM users WHERE name = $1 AND age = $2'
  'SELECT COUNT(*) FROM users WHERE age > 5'
)

compare() {  # compare OUTPUT: the transcript must match byte for byte
  local out=$1
  for statement in "${worked_example[@]}"; do
    if ! grep -qxF -- "$statement" "$out"; then
      echo "proof: debug output lacks the statement: $statement" >&2
      exit 1
    fi
  done
  diff -u "$here/expected.txt" "$out"
}

case "$mode" in
  build)
    rm -rf "$work"
    mkdir -p "$work/gopath/src/gen" "$work/gopath/src/tablorproof"
    for table in users archive person extras; do
      mkdir -p "$work/gopath/src/gen/$table"
      "$tablor" -golang -i "$here/tables.json" -t "$table" >"$work/gopath/src/gen/$table/$table.go"
    done
    "$tablor" -sql -no-drop -i "$here/tables.json" >"$work/schema-nodrop.sql"
    "$tablor" -sql -i "$here/tables.json" >"$work/schema.sql"
    cp "$here/proof/main.go" "$work/gopath/src/tablorproof/main.go"
    cd "$work/gopath/src"
    go vet gen/users gen/archive gen/person gen/extras tablorproof
    go build -o "$work/tablorproof" tablorproof
    ;;
  refusals)
    rm -rf "$work"
    mkdir -p "$work/tool/src/tablorrefusals"
    cp "$here/refusals/main.go" "$work/tool/src/tablorrefusals/main.go"
    (cd "$work/tool/src" && GOPATH="$work/tool:$GOPATH" go build -o "$work/tablorrefusals" tablorrefusals)
    "$root/scripts/with-postgres" "$work/tablorrefusals" -reserved "$root/tablor/sql_reserved.h" \
      "$@" "$tablor" "$work/cases"
    ;;
  sqlite)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    "$work/tablorproof" sqlite3 "$tmp/proof.db" "$work" >"$tmp/out.txt"
    compare "$tmp/out.txt"
    ;;
  postgres)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    # The driver takes host, port, user and database from the PG* variables the script sets.
    "$root/scripts/with-postgres" "$work/tablorproof" postgres "sslmode=disable" "$work" \
      >"$tmp/out.txt"
    compare "$tmp/out.txt"
    ;;
esac
