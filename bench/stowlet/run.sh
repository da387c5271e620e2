#!/usr/bin/env bash
# Benchmark: stowlet against a plain copy of the same files in the same order
# (`find tree -type f -print0 | sort -z | xargs -0 cat > copy.out`), the floor for a packer that
# must read every byte and write it out again. Two trees: about 400 MB in 2,000 files (20 folders
# of 100 files of 200 KiB, random bytes) and 100,000 small files of 10 to 400 bytes (100 folders
# of 1,000). Both contenders run in turn on warm caches, writing beside their input, each output
# removed before the next run. Prints, for each tree, the best of ROUNDS runs of each, their
# ratio, the same for the medians, and stowlet's peak memory.
#
# The work folder is on a RAM disk (/dev/shm) where there is one, so that the figures measure the
# programs rather than a disk; set TMPDIR and BENCH_ON_TMPDIR=1 to measure elsewhere.
# Usage: bench/stowlet/run.sh [path of stowlet or of its folder]   (default build/bin/stowlet)
#        ROUNDS=9 bench/stowlet/run.sh
#
# Ratio stowlet / copy on the 400 MB tree, /dev/shm, 2 cores (AMD EPYC with AVX2), best of 9-15
# runs in turn; "idle" with both cores free, "busy" with both shared with other builds (both
# contenders then run at raised priority, nice -20):
#                                                idle          busy (load 10, median)
#   before this work                             2.69-2.85     2.24 (2.36)
#   one open and one fstat per file              2.36          1.97 (2.07)
#   SSSE3/AVX2 base64 encoder                    1.48-1.54     1.34 (1.49)
#   writing on a second thread, 192 KiB reads    1.05-1.33     0.82 (1.17)
# This script on an idle machine, at the last step: 1.05 and 1.23 (medians 1.18 and 1.32).
# The 100,000 small files: 2.8 s -> 1.7 s idle (copy 1.3 s), 8.0 s -> 3.7 s busy.
# stowlet writes a third more bytes than the copy and spends about 1.5 times its CPU time; it
# comes near the copy only by writing on one core while it reads and encodes on the other, so
# when other work holds the second core the ratio stays near 1.5.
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
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", b - a }'; }

# best_and_median <file of seconds, one a line>: "min median".
best_and_median() {
  sort -n "$1" | awk '{ t[NR] = $1 } END { print t[1], t[int((NR + 1) / 2)] }'
}

# bench <folder>: runs both contenders in turn and prints the best times and their ratio.
bench() {
  local tree=$1 peak=0 t0 t1 kib total files s_best s_med c_best c_med
  total=$(du -sb "$tree" | cut -f1)
  files=$(find "$tree" -type f | wc -l)
  find "$tree" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache for both
  : >stowlet.times
  : >copy.times
  for _ in $(seq "$rounds"); do
    rm -f assets.go assets.go.manifest copy.out
    t0=$EPOCHREALTIME
    /usr/bin/time -f %M -o mem.txt "$stowlet" -d "$tree" -o assets.go >/dev/null
    t1=$EPOCHREALTIME
    elapsed "$t0" "$t1" >>stowlet.times
    kib=$(cat mem.txt)
    [ "$kib" -gt "$peak" ] && peak=$kib
    rm -f assets.go assets.go.manifest copy.out
    t0=$EPOCHREALTIME
    find "$tree" -type f -print0 | sort -z | xargs -0 cat >copy.out
    t1=$EPOCHREALTIME
    elapsed "$t0" "$t1" >>copy.times
  done
  rm -f assets.go assets.go.manifest copy.out
  read -r s_best s_med < <(best_and_median stowlet.times)
  read -r c_best c_med < <(best_and_median copy.times)
  awk -v t="$tree" -v mb="$total" -v f="$files" -v s="$s_best" -v c="$c_best" -v k="$peak" \
    -v sm="$s_med" -v cm="$c_med" \
    'BEGIN { printf "%-6s %4d MB %6d files: stowlet %6.3f s  copy %6.3f s  ratio %5.2f" \
             "  (medians %.3f / %.3f = %.2f)  stowlet peak %5.1f MB\n",
             t, mb / 1e6, f, s, c, s / c, sm, cm, sm / cm, k / 1024 }'
}

echo "making the trees in $work ..."
make_big big
make_small small
echo "best of $rounds runs each, in turn:"
bench big
bench small
