#!/usr/bin/env bash
# Builds and runs a Go recipe of README.md exactly as written there. Every ```go block whose
# first line is "// file: PATH" becomes PATH (without that line) below GOPATH's src; then
# `go generate` runs the recipe's //go:generate lines with the built programs first on PATH,
# and the result is vetted and run: the web server's handler through webapp_test.go, the shop
# program against SQLite. The first project's ```sh blocks whose first line is
# "# first project" are run in order, as one script, in GOPATH's src, and what they print must
# be the ```console block that follows the last of them.
# Usage: go_recipes.sh stowlet|tablor|first BIN_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -ne 2 ]; then
  echo "usage: $0 stowlet|tablor|first BIN_DIR" >&2
  exit 2
fi
recipe=$1
bin=$(cd "$2" && pwd)

# No modules, no proxy, no downloads: every import resolves from GOPATH and Debian's Go packages.
export GO111MODULE=off GOFLAGS= GOPROXY=off GOTOOLCHAIN=local
if ! command -v go >/dev/null 2>&1; then
  echo "go_recipes: go not found (make test installs golang-go)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GOPATH="$work/gopath:${GOCODE:-/usr/share/gocode}" PATH="$bin:$PATH"
if [ -z "${HOME:-}" ] && [ -z "${XDG_CACHE_HOME:-}" ] && [ -z "${GOCACHE:-}" ]; then
  export GOCACHE="$work/gocache"
fi
src="$work/gopath/src"

# Writes every marked Go block of the README below $src (a file named twice is an error), the
# first project's shell blocks, one after the other, into $script, and the console block after
# them into $transcript.
script="$work/first-project.sh" script_blocks=0 transcript="$work/first-project.txt"
out="" fence="" after_script=""
mkdir -p "$src"
: >"$script"
while IFS= read -r line; do
  if [ -n "$out" ]; then
    if [ "$line" = '```' ]; then out=""; else printf '%s\n' "$line" >>"$out"; fi
  elif [ "$fence" = go ] && [[ $line =~ ^//\ file:\ ([A-Za-z0-9_][A-Za-z0-9_./-]*)$ ]]; then
    out="$src/${BASH_REMATCH[1]}"
    if [ -e "$out" ]; then
      echo "go_recipes: README.md names ${BASH_REMATCH[1]} twice" >&2
      exit 1
    fi
    mkdir -p "$(dirname "$out")"
    : >"$out"
  elif [ "$fence" = sh ] && [ "$line" = '# first project' ]; then
    out="$script" after_script=yes
    script_blocks=$((script_blocks + 1))
  elif [ "$line" = '```console' ] && [ -n "$after_script" ]; then
    out="$transcript" after_script=""
    : >"$out"
  fi
  fence=""
  if [ "$line" = '```go' ]; then fence=go; fi
  if [ "$line" = '```sh' ]; then fence=sh; fi
done <"$root/README.md"

need() {  # need FILE...: the README must still hold these recipe files
  for f in "$@"; do
    if [ ! -f "$src/$f" ]; then
      echo "go_recipes: README.md has no block marked // file: $f" >&2
      exit 1
    fi
  done
}

case "$recipe" in
  stowlet)
    need webapp/main.go webapp/serve.go
    cd "$src/webapp"
    cp -r "$root/examples/assets" static
    go generate
    cp "$here/webapp_test.go" .
    go vet .
    go test -count=1 .
    ;;
  tablor)
    need shop/main.go
    cd "$src/shop"
    cp "$root/examples/tables.json" .
    go generate
    go vet . ./users
    go build -o shop .
    ./shop >out.txt
    printf 'bob is 17\nadults: 1\n' >want.txt
    diff -u want.txt out.txt
    # A second run keeps the tables (no DROP in the schema) and stops at the duplicate key.
    if ./shop >out2.txt 2>err2.txt || ! grep -q 'UNIQUE constraint failed: users.name' err2.txt; then
      echo "go_recipes: a second run should stop at the existing user:" >&2
      cat err2.txt >&2
      exit 1
    fi
    ;;
  first)
    need bookshop/main.go
    if [ "$script_blocks" -ne 2 ]; then
      echo "go_recipes: README.md should hold two blocks marked # first project" >&2
      exit 1
    fi
    # Run as written, from the empty folder the project starts in.
    cd "$src"
    bash -euo pipefail "$script" >out.txt
    if [ ! -s "$transcript" ]; then
      echo "go_recipes: README.md shows no console block after the first project" >&2
      exit 1
    fi
    diff -u "$transcript" out.txt
    ;;
  *)
    echo "usage: $0 stowlet|tablor|first BIN_DIR" >&2
    exit 2
    ;;
esac
echo "ok: the $recipe recipe of README.md builds and runs"
