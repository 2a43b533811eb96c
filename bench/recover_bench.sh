#!/bin/sh
# Recovery at scale: a FAT32 image holding FILES small files (in folders of a
# thousand) and a few large ones, about 1 GiB of file data, made by mtools.
# Times the tree build (tvx ls) and the recovery of everything (tvx recover)
# next to mcopy -s of the same files out of the same page-cached image.
#   bench/recover_bench.sh [FILES]        (default 100000)
# Environment: TVX (default build/bin/tvx), TOLVEX_BENCH_DIR (default
# $TMPDIR/tolvex-recover-bench); the image there is reused when it was made
# for the same FILES. The scan is done once and loaded by ls and recover, so
# their times are the tree and the copy, not the sector scan.
set -eu
files=${1:-100000}
here=$(cd "$(dirname "$0")/.." && pwd)
tvx=${TVX:-$here/build/bin/tvx}
cache=${TOLVEX_BENCH_DIR:-${TMPDIR:-/tmp}/tolvex-recover-bench}
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 TZ=UTC
img=$cache/fat32-$files.img
src=$cache/src-$files
[ -x "$tvx" ] || { echo "no tvx at $tvx (set TVX)" >&2; exit 2; }
mkdir -p "$cache"

now_ms() { date +%s%3N; }
elapsed() { echo $(( $(now_ms) - $1 )); }

if [ ! -s "$img" ]; then
  echo "preparing $files files under $src ..." >&2
  t0=$(now_ms)
  rm -rf "$src"
  # Small files of 0..8 KiB cut from one random pool (about 4 KiB each on
  # average), four large files of 160 MiB; together about 1 GiB.
  python3 - "$src" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
pool = os.urandom(1 << 24)
for i in range(count):
    folder = os.path.join(root, "dir%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    size = rng.randrange(0, 8192)
    start = rng.randrange(0, len(pool) - size)
    # Long names whose first six characters differ, so that each short
    # alias is free at its first try: mcopy's alias search is what would
    # otherwise take the hours, not the data.
    with open(os.path.join(folder, "%06d file number.dat" % i), "wb") as f:
        f.write(pool[start:start + size])
big = os.path.join(root, "large")
os.makedirs(big, exist_ok=True)
for i in range(4):
    with open(os.path.join(big, "large %d.bin" % i), "wb") as f:
        for _ in range(160):
            f.write(os.urandom(1 << 20))
PY
  bytes=$(du -sb "$src" | cut -f1)
  # Room for the data in 4 KiB clusters, the directories and some slack.
  mib=$(( bytes / 1048576 + files * 6 / 1024 + 256 ))
  rm -f "$img.tmp"
  mkfs.vfat -C -F 32 -s 8 "$img.tmp" $(( mib * 1024 )) > /dev/null
  echo "source folder: $(elapsed "$t0") ms; mcopy -s into a $mib MiB image ..." >&2
  t0=$(now_ms)
  mcopy -s -m -i "$img.tmp" "$src"/* ::/
  mv "$img.tmp" "$img"
  echo "image filled in $(elapsed "$t0") ms" >&2
fi

work=$(mktemp -d "$cache/run-XXXXXX")
trap 'rm -rf "$work"' EXIT
cat "$img" > /dev/null  # page-cache the Source for every contender alike

t0=$(now_ms)
"$tvx" --quiet scan "$img" --save "$work/scan.bin" > /dev/null
scan_ms=$(elapsed "$t0")

t0=$(now_ms)
"$tvx" --quiet ls "$img" --load "$work/scan.bin" --sectors 0 --fs 0 > "$work/listing.txt"
ls_ms=$(elapsed "$t0")

t0=$(now_ms)
"$tvx" --quiet recover "$img" --load "$work/scan.bin" --sectors 0 --fs 0 --to "$work/tvx" > /dev/null 2>&1 || {
  echo "tvx recover failed" >&2
  exit 1
}
recover_ms=$(elapsed "$t0")

mkdir "$work/mcopy"
t0=$(now_ms)
mcopy -s -n -m -i "$img" '::/*' "$work/mcopy/"
mcopy_ms=$(elapsed "$t0")

# Both copies must hold the same files, else the race means nothing.
count() { find "$1" -type f | wc -l; }
tvx_files=$(count "$work/tvx") mcopy_files=$(count "$work/mcopy")
tvx_bytes=$(du -sb --apparent-size "$work/tvx" | cut -f1)
mcopy_bytes=$(du -sb --apparent-size "$work/mcopy" | cut -f1)
if ! diff -rq "$work/tvx" "$work/mcopy" > "$work/diff.txt"; then
  echo "tvx and mcopy copies differ:" >&2
  head "$work/diff.txt" >&2
  exit 1
fi
listed=$(grep -c '  Valid FAT$' "$work/listing.txt" || true)

image_mib=$(( $(stat -c %s "$img") / 1048576 ))
row() {  # name ms files bytes
  awk -v n="$1" -v ms="$2" -v f="$3" -v b="$4" 'BEGIN {
    s = ms / 1000; if (s <= 0) s = 0.001
    fs = f ? sprintf("%.0f", f / s) : "-"; bs = b ? sprintf("%.1f", b / 1048576 / s) : "-"
    printf "%-28s %9.2f %12s %10s\n", n, s, fs, bs }'
}
echo
echo "FAT32 image: $image_mib MiB, $tvx_files files, $((tvx_bytes / 1048576)) MiB of file data (page-cached)"
printf '%-28s %9s %12s %10s\n' "step" "seconds" "files/s" "MiB/s"
row "tvx scan (deep, saved)" "$scan_ms" 0 "$((image_mib * 1048576))"
row "tvx ls (tree + listing)" "$ls_ms" "$listed" 0
row "tvx recover (everything)" "$recover_ms" "$tvx_files" "$tvx_bytes"
row "mcopy -s (everything)" "$mcopy_ms" "$mcopy_files" "$mcopy_bytes"
