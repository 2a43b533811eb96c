#!/bin/sh
# The NTFS tree and NTFS recovery at scale: a volume made by libntfs-3g
# holding FILES small files of 4000 bytes (in folders of a thousand) and four
# files of 256 MiB, so about 1.4 GiB of file data. Times, on the same
# page-cached image:
#   the tree:  tvx ls (tree + listing)          next to  ntfsls -R -l (names, sizes,
#              times: every record read) and ntfsls -R (names from the indexes alone)
#   1 GiB:     tvx recover --path large          next to  ntfscat of the same four files
#   all:       tvx recover of everything
#   bench/ntfs_bench.sh [FILES]        (default 100000)
# Environment: TVX (default build/bin/tvx), TOLVEX_BENCH_DIR (default
# $TMPDIR/tolvex-ntfs-bench); the image there is reused when it was made for
# the same FILES. The scan is done once and loaded by ls and recover, so their
# times are the tree and the copy, not the sector scan.
set -eu
files=${1:-100000}
here=$(cd "$(dirname "$0")/.." && pwd)
tvx=${TVX:-$here/build/bin/tvx}
cache=${TOLVEX_BENCH_DIR:-${TMPDIR:-/tmp}/tolvex-ntfs-bench}
export LC_ALL=C.UTF-8 TZ=UTC
img=$cache/ntfs-$files.img
[ -x "$tvx" ] || { echo "no tvx at $tvx (set TVX)" >&2; exit 2; }
mkdir -p "$cache"

now_ms() { date +%s%3N; }
elapsed() { echo $(( $(now_ms) - $1 )); }

if [ ! -s "$img" ]; then
  echo "making an NTFS volume with $files small files and 1 GiB in four large ones ..." >&2
  t0=$(now_ms)
  cc -O2 -o "$cache/ntfs_build" "$here/tests/fixtures/ntfs_build.c" -lntfs-3g
  mib=$(( files * 6 / 1024 + 1024 + 512 ))
  rm -f "$img.tmp"
  truncate -s "${mib}M" "$img.tmp"
  mkntfs -F -Q -q -s 512 -c 4096 "$img.tmp" > /dev/null 2>&1
  head -c $((256 << 20)) /dev/urandom > "$cache/large.src"
  {
    printf 'mkdir\t/large\n'
    for i in 0 1 2 3; do printf 'file\t/large/large %d.bin\t%s\n' "$i" "$cache/large.src"; done
    dirs=$(( (files + 999) / 1000 ))
    d=0
    while [ $d -lt $dirs ]; do
      n=$(( files - d * 1000 )); [ $n -gt 1000 ] && n=1000
      printf 'mkdir\t/dir%03d\nmany\t/dir%03d\t%d\t4000\t%d\n' $d $d $n $d
      d=$(( d + 1 ))
    done
  } | "$cache/ntfs_build" "$img.tmp"
  rm -f "$cache/large.src"
  mv "$img.tmp" "$img"
  echo "image made in $(elapsed "$t0") ms" >&2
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
ntfsls -R -l "$img" > "$work/ntfsls-l.txt" 2> /dev/null
ntfsls_l_ms=$(elapsed "$t0")

t0=$(now_ms)
ntfsls -R "$img" > "$work/ntfsls.txt" 2> /dev/null
ntfsls_ms=$(elapsed "$t0")

t0=$(now_ms)
"$tvx" --quiet recover "$img" --load "$work/scan.bin" --sectors 0 --fs 0 --path large --to "$work/tvx-large" \
  > /dev/null 2>&1 || { echo "tvx recover failed" >&2; exit 1; }
large_ms=$(elapsed "$t0")

mkdir "$work/ntfscat"
t0=$(now_ms)
for i in 0 1 2 3; do ntfscat "$img" "/large/large $i.bin" > "$work/ntfscat/large $i.bin"; done
ntfscat_ms=$(elapsed "$t0")
if ! diff -rq "$work/tvx-large/large" "$work/ntfscat" > "$work/diff.txt"; then
  echo "tvx and ntfscat copies differ:" >&2
  head "$work/diff.txt" >&2
  exit 1
fi
large_bytes=$(du -sb --apparent-size "$work/tvx-large" | cut -f1)
rm -rf "$work/tvx-large" "$work/ntfscat"

t0=$(now_ms)
"$tvx" --quiet recover "$img" --load "$work/scan.bin" --sectors 0 --fs 0 --hide system --to "$work/tvx" \
  > /dev/null 2>&1 || { echo "tvx recover failed" >&2; exit 1; }
all_ms=$(elapsed "$t0")
all_files=$(find "$work/tvx" -type f | wc -l)
all_bytes=$(du -sb --apparent-size "$work/tvx" | cut -f1)

listed=$(grep -c '  Valid$' "$work/listing.txt" || true)
ntfsls_listed=$(grep -vc '^$\|:$' "$work/ntfsls.txt" || true)
image_mib=$(( $(stat -c %s "$img") / 1048576 ))
row() {  # name ms files bytes
  awk -v n="$1" -v ms="$2" -v f="$3" -v b="$4" 'BEGIN {
    s = ms / 1000; if (s <= 0) s = 0.001
    fs = f ? sprintf("%.0f", f / s) : "-"; bs = b ? sprintf("%.1f", b / 1048576 / s) : "-"
    printf "%-34s %9.2f %12s %10s\n", n, s, fs, bs }'
}
echo
echo "NTFS image: $image_mib MiB, $all_files files, $((all_bytes / 1048576)) MiB of file data (page-cached)"
printf '%-34s %9s %12s %10s\n' "step" "seconds" "files/s" "MiB/s"
row "tvx scan (deep, saved)" "$scan_ms" 0 "$((image_mib * 1048576))"
row "tvx ls (tree + listing)" "$ls_ms" "$listed" 0
row "ntfsls -R -l (long listing)" "$ntfsls_l_ms" "$ntfsls_listed" 0
row "ntfsls -R (names only)" "$ntfsls_ms" "$ntfsls_listed" 0
row "tvx recover --path large (1 GiB)" "$large_ms" 4 "$large_bytes"
row "ntfscat of the same 4 files" "$ntfscat_ms" 4 "$large_bytes"
row "tvx recover (everything)" "$all_ms" "$all_files" "$all_bytes"
