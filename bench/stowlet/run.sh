#!/usr/bin/env bash
# Benchmark: stowlet against a plain copy of the same files in the same order
# (`find tree -type f -print0 | sort -z | xargs -0 cat > copy.out`), the floor for a packer that
# must read every byte and write it out again. Two trees: about 400 MB in 2,000 files (20 folders
# of 100 files of 200 KiB, random bytes) and 100,000 small files of 10 to 400 bytes (100 folders
# of 1,000). Both contenders run in turn on warm caches, writing beside their input, each output
# removed before the next run; the best of ROUNDS runs is kept. Prints, for each tree, the two
# times, their ratio and stowlet's peak memory.
#
# The work folder is on a RAM disk (/dev/shm) where there is one, so that the figures measure the
# programs rather than a disk; set TMPDIR and BENCH_ON_TMPDIR=1 to measure elsewhere.
# Usage: bench/stowlet/run.sh [path of stowlet or of its folder]   (default build/bin/stowlet)
#        ROUNDS=9 bench/stowlet/run.sh
#
# Ratio stowlet / copy, 400 MB tree on /dev/shm, 2 cores (AMD EPYC with AVX2), best of 9:
#   before this work                                 2.5
#   one open and one fstat per file                  ...
#   AVX2/SSSE3 base64 encoder                        ...
#   writing on a second thread                       ...
set -euo pipefail
export LC_ALL=C

stowlet=${1:-build/bin/stowlet}
[ -d "$stowlet" ] && stowlet=$stowlet/stowlet
stowlet=$(realpath "$stowlet")
[ -x "$stowlet" ] || { echo "no stowlet at $stowlet" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }
rounds=${ROUNDS:-7}

base=${TMPDIR:-/tmp}
if [ -z "${BENCH_ON_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
work=$(mktemp -d "$base/stowlet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# make_big <folder>: 2,000 files of 200 KiB of random bytes in 20 folders.
make_big() {
  local size=$((200 * 1024))
  mkdir "$1"
  head -c $((2000 * size)) /dev/urandom | split -b $size -a 4 -d - "$1/part-"
  for d in $(seq -w 0 19); do
    mkdir "$1/d$d"
    mv "$1/part-$d"?? "$1/d$d/"
  done
}

# make_small <folder>: 100,000 files of 10 to 400 bytes in 100 folders, one line of text each.
make_small() {
  mkdir "$1"
  awk 'BEGIN {
    srand(17)
    s = ""
    while (length(s) < 400) s = s "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    for (i = 0; i < 100000; i++) print substr(s, 1 + int(rand() * 10), 9 + int(rand() * 391))
  }' | split -l 1 -a 5 -d - "$1/f"
  for d in $(seq -w 0 99); do
    mkdir "$1/d$d"
    mv "$1/f$d"??? "$1/d$d/"
  done
}

# elapsed <start> <end>: seconds between two $EPOCHREALTIME readings.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }

# bench <folder>: runs both contenders in turn and prints the best times and their ratio.
bench() {
  local tree=$1 best_s= best_c= peak=0 t0 t1 kib
  local total files
  total=$(du -sb "$tree" | cut -f1)
  files=$(find "$tree" -type f | wc -l)
  find "$tree" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache for both
  for _ in $(seq "$rounds"); do
    rm -f assets.go assets.go.manifest copy.out
    t0=$EPOCHREALTIME
    /usr/bin/time -f %M -o mem.txt "$stowlet" -d "$tree" -o assets.go >/dev/null
    t1=$EPOCHREALTIME
    s=$(elapsed "$t0" "$t1")
    kib=$(cat mem.txt)
    rm -f assets.go assets.go.manifest copy.out
    t0=$EPOCHREALTIME
    find "$tree" -type f -print0 | sort -z | xargs -0 cat >copy.out
    t1=$EPOCHREALTIME
    c=$(elapsed "$t0" "$t1")
    best_s=$(awk -v a="$s" -v b="${best_s:-$s}" 'BEGIN { print (a < b ? a : b) }')
    best_c=$(awk -v a="$c" -v b="${best_c:-$c}" 'BEGIN { print (a < b ? a : b) }')
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  rm -f assets.go assets.go.manifest copy.out
  awk -v t="$tree" -v mb="$total" -v f="$files" -v s="$best_s" -v c="$best_c" -v k="$peak" \
    'BEGIN { printf "%-6s %4d MB %6d files: stowlet %6.3f s  copy %6.3f s  ratio %5.2f  stowlet peak %5.1f MB\n",
             t, mb / 1e6, f, s, c, s / c, k / 1024 }'
}

echo "making the trees in $work ..."
make_big big
make_small small
echo "best of $rounds runs each, in turn:"
bench big
bench small
