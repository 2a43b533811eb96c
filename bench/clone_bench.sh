#!/bin/sh
# Cloning a 1 GiB image to a new image file: tvx clone without and with a
# rescue map, next to dd bs=1M (as it comes, and with conv=fsync, which like
# tvx waits until the copy is on the disk) in the same run. Each contender
# runs ROUNDS times (default 3) from the page-cached Source into a fresh file;
# the best time counts. Every copy is compared with the Source.
#   bench/clone_bench.sh [ROUNDS]
# Environment: TVX (default build/bin/tvx), TOLVEX_BENCH_DIR (default
# $TMPDIR/tolvex-clone-bench), where the image is kept for later runs.
# dd without conv=fsync ends while the copy is still in memory; dd with it is
# the fair limit for a clone that only calls done what reached the disk.
# Measured 2026-12-14 (2 cores, virtual disk, RelWithDebInfo), two runs:
#   dd bs=1M 0.73-0.75 s, dd bs=1M conv=fsync 1.54-1.59 s,
#   tvx clone 1.66-1.68 s (93-95 % of dd conv=fsync),
#   tvx clone --map 1.58-1.59 s (97-100 % of dd conv=fsync).
set -eu
rounds=${1:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
tvx=${TVX:-$here/build/bin/tvx}
cache=${TOLVEX_BENCH_DIR:-${TMPDIR:-/tmp}/tolvex-clone-bench}
img=$cache/source-1g.img
[ -x "$tvx" ] || { echo "no tvx at $tvx (set TVX)" >&2; exit 2; }
mkdir -p "$cache"
if [ ! -s "$img" ]; then
  echo "writing a 1 GiB random image ..." >&2
  head -c 1073741824 /dev/urandom > "$img.tmp"
  mv "$img.tmp" "$img"
fi
work=$(mktemp -d "$cache/run-XXXXXX")
trap 'rm -rf "$work"' EXIT

now_ms() { date +%s%3N; }

# best NAME COMMAND...: the fastest of the rounds in ms; the copy lands in $work/out.img.
best() {
  name=$1
  shift
  fastest=
  i=0
  while [ "$i" -lt "$rounds" ]; do
    rm -f "$work/out.img" "$work/out.map"
    sync
    cat "$img" > /dev/null
    t0=$(now_ms)
    "$@" > /dev/null 2>&1 || { echo "$name failed" >&2; exit 1; }
    ms=$(( $(now_ms) - t0 ))
    cmp -s "$img" "$work/out.img" || { echo "$name: the copy differs from the Source" >&2; exit 1; }
    if [ -z "$fastest" ] || [ "$ms" -lt "$fastest" ]; then fastest=$ms; fi
    i=$((i + 1))
  done
  echo "$name $fastest"
}

results=$work/results.txt
{
  best "dd bs=1M" dd if="$img" of="$work/out.img" bs=1M
  best "dd bs=1M conv=fsync" dd if="$img" of="$work/out.img" bs=1M conv=fsync
  best "tvx clone" "$tvx" --quiet --yes clone "$img" "$work/out.img"
  best "tvx clone --map" "$tvx" --quiet --yes clone "$img" "$work/out.img" --map "$work/out.map"
} > "$results"

echo "1 GiB image (page-cached) to a new file, best of $rounds"
printf '%-24s %9s %8s %12s %16s\n' "copy" "seconds" "MiB/s" "% of dd" "% of dd fsync"
dd=$(awk '$0 ~ /^dd bs=1M [0-9]+$/ { print $NF }' "$results")
ddsync=$(awk '$0 ~ /^dd bs=1M conv=fsync / { print $NF }' "$results")
while read -r line; do
  ms=${line##* }
  name=${line% *}
  awk -v n="$name" -v ms="$ms" -v dd="$dd" -v ddsync="$ddsync" 'BEGIN {
    if (ms <= 0) ms = 1
    printf "%-24s %9.2f %8.0f %11.0f%% %15.0f%%\n", n, ms / 1000, 1024000 / ms, dd / ms * 100, ddsync / ms * 100 }'
done < "$results"
