#!/usr/bin/env bash
# Benchmark: stowlet against `find | sort | xargs cat | base64 -w0 > file` on one tree of about
# 400 MB in 2,000 files (20 folders of 100 files of 200 KiB, random bytes), both on warm caches
# and writing to the same disk. Prints seconds, MB/s of input and peak memory for each.
# Usage: bench/stowlet/run.sh [path of stowlet or of its folder]   (default build/bin/stowlet)
set -euo pipefail

stowlet=${1:-build/bin/stowlet}
[ -d "$stowlet" ] && stowlet=$stowlet/stowlet
stowlet=$(realpath "$stowlet")
[ -x "$stowlet" ] || { echo "no stowlet at $stowlet" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/stowlet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

files=2000
size=$((200 * 1024))
echo "making $files files of $size bytes in $work ..."
mkdir tree
head -c $((files * size)) /dev/urandom | split -b $size -a 4 -d - tree/part-
for d in $(seq -w 0 19); do
  mkdir "tree/d$d"
  mv tree/part-"$d"?? "tree/d$d/"
done
total=$(du -sb tree | cut -f1)
cat tree/*/* >/dev/null  # warm the page cache for both contenders

# run <label> <command...>: runs the command under GNU time and prints one result line.
run() {
  local label=$1
  shift
  /usr/bin/time -f '%e %M' -o time.txt "$@" >/dev/null
  read -r secs kib <time.txt
  awk -v l="$label" -v s="$secs" -v k="$kib" -v b="$total" \
    'BEGIN { printf "%-10s %7.2f s %9.1f MB/s %8.1f MB peak memory\n", l, s, b / 1e6 / s, k / 1024 }'
}

pipeline='find tree -type f | sort | xargs cat | base64 -w0 > pipeline.out'
echo "input: $((total / 1000000)) MB in $(find tree -type f | wc -l) files"
for round in 1 2; do
  echo "round $round"
  run pipeline bash -c "$pipeline"
  run stowlet "$stowlet" -d tree -o assets.go
  rm -f pipeline.out assets.go assets.go.manifest
done
