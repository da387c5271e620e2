#!/usr/bin/env bash
# Packs a tree of awkward names and contents with the built stowlet, compiles the asset source
# with the Go toolchain next to main.go, and checks that every path and every content decodes
# back exactly. Usage: decode_check.sh /path/to/stowlet   (exit 77 = skipped: no Go toolchain)
set -euo pipefail

stowlet=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v go >/dev/null; then
  echo "go toolchain not found; skipping"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mk() {  # mk <path> <content...>: creates the file with its folders
  mkdir -p "$(dirname "tree/$1")"
  printf '%s' "$2" >"tree/$1"
}
mk 'plain.txt' 'plain'
mk 'quote"in name' 'q'
mk 'back\slash\' 'b'
mk $'tab\tand\nnewline\r' 'control'
mk $'bell\a\b\f\v\x01\x1f\x7f' 'more control'
mk $'invalid \xff\xfe \xc3 \xe6\x97 \xed\xa0\x80 \xf4\x90\x80\x80' 'not utf-8'
mk $'caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/\xf0\x9f\x98\x80.txt' $'\xc3\xa9t\xc3\xa9'
mk $'bom\xef\xbb\xbfinside' 'bom'
mk 'nested/a/b/c/deep.txt' 'deep'
mk 'empty' ''
mk 'one' '1'
mk 'two' '22'
mk $'%s %q \\x41 \\u00e9' 'format-looking'
head -c 5000001 /dev/urandom >tree/big.bin
head -c 65536 /dev/urandom >"tree/nested/binary content"

mkdir pkg
"$stowlet" -d tree -o pkg/assets.go >stowlet.out
printf '[info] created pkg/assets.go\n[info] created pkg/assets.go.manifest\ncomplete!\n' >want.out
cmp stowlet.out want.out

cp "$here/main.go" pkg/main.go
(cd pkg && GO111MODULE=off GOPATH="$work/gopath" GOCACHE="$work/gocache" GOFLAGS= \
  go build -o "$work/decode" main.go assets.go)
"$work/decode" >got.txt

hexof() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
: >want.txt
: >manifest.want
while IFS= read -r -d '' p; do
  printf '%s %s\n' "$(hexof "$p")" "$(sha256sum <"$p" | cut -d' ' -f1)" >>want.txt
  printf '%s\n' "$p" >>manifest.want
done < <(find tree -type f -print0 | LC_ALL=C sort -z)

if ! cmp got.txt want.txt; then
  diff got.txt want.txt || true
  exit 1
fi
cmp pkg/assets.go.manifest manifest.want
echo "ok: $(wc -l <want.txt) entries decode exactly"
