#!/bin/sh
# Two builds of tvx side by side on one image: the Deep Scan (saved), the tree
# (tvx ls) and the recovery of everything (tvx recover), each step run by the
# two builds in turn RUNS times, and the median of each printed in ms. With
# COUNT=1 each step also runs once under callgrind and its instruction count
# is printed: unlike wall time, it does not move when other work shares the
# machine.
#   bench/compare_bench.sh IMAGE TVX_A TVX_B [RUNS]      (RUNS default 7)
# The image is any page-cacheable Source with one file system (for example
# the one bench/recover_bench.sh leaves in its cache folder). Both builds must
# give the same listing and the same recovered files, else the race is void.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 IMAGE TVX_A TVX_B [RUNS]" >&2; exit 2; }
img=$1 a=$2 b=$3 runs=${4:-7}
for t in "$a" "$b"; do [ -x "$t" ] || { echo "no tvx at $t" >&2; exit 2; }; done
# Each program is named by its full path: a relative one alone costs tvx
# instructions that the other would not pay.
img=$(readlink -f "$img") a=$(readlink -f "$a") b=$(readlink -f "$b")
export LC_ALL=C.UTF-8 TZ=UTC
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
cat "$img" > /dev/null

now_ms() { date +%s%3N; }

# step NAME BUILD(a|b) TVX: runs one step, prints its ms.
step() {
  s=$1 w=$2 t=$3
  case $s in
    scan) set -- "$t" --quiet scan "$img" --save "$work/$w.scan" ;;
    ls) set -- "$t" --quiet ls "$img" --load "$work/$w.scan" --sectors 0 --fs 0 ;;
    recover) rm -rf "$work/$w.out" "$work/$w.out".txt "$work/$w.out"-*.txt
             set -- "$t" --quiet recover "$img" --load "$work/$w.scan" --sectors 0 --fs 0 --to "$work/$w.out" ;;
  esac
  t0=$(now_ms)
  "$@" > "$work/$w.$s.txt" 2>/dev/null
  echo $(( $(now_ms) - t0 ))
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

for s in scan ls recover; do
  : > "$work/a.$s.ms"; : > "$work/b.$s.ms"
done
i=0
while [ "$i" -lt "$runs" ]; do
  for s in scan ls recover; do
    step "$s" a "$a" >> "$work/a.$s.ms"
    step "$s" b "$b" >> "$work/b.$s.ms"
  done
  i=$((i + 1))
done

# The listings differ only in the scan's date line.
grep -v '^Date:' "$work/a.ls.txt" > "$work/a.listing"
grep -v '^Date:' "$work/b.ls.txt" > "$work/b.listing"
if ! cmp -s "$work/a.listing" "$work/b.listing" ||
   ! diff -rq "$work/a.out" "$work/b.out" > /dev/null; then
  echo "the two builds give different listings or recovered files" >&2
  exit 1
fi

count() {  # instructions of one step under callgrind
  s=$1 w=$2 t=$3
  case $s in
    scan) set -- "$t" --quiet scan "$img" --save "$work/$w.scan" ;;
    ls) set -- "$t" --quiet ls "$img" --load "$work/$w.scan" --sectors 0 --fs 0 ;;
    recover) rm -rf "$work/$w.out" "$work/$w.out".txt "$work/$w.out"-*.txt
             set -- "$t" --quiet recover "$img" --load "$work/$w.scan" --sectors 0 --fs 0 --to "$work/$w.out" ;;
  esac
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null |
    awk '/Collected/ {gsub(",", "", $4); print $4}'
}

echo "image: $img ($runs runs each, interleaved; medians)"
printf '%-8s %10s %10s %8s' step "A ms" "B ms" "B/A"
[ "${COUNT:-0}" = 1 ] && printf ' %14s %14s %8s' "A instr" "B instr" "B/A"
echo
for s in scan ls recover; do
  ma=$(median < "$work/a.$s.ms") mb=$(median < "$work/b.$s.ms")
  printf '%-8s %10s %10s %8s' "$s" "$ma" "$mb" "$(awk -v x="$ma" -v y="$mb" 'BEGIN {printf "%.3f", x ? y / x : 0}')"
  if [ "${COUNT:-0}" = 1 ]; then
    ia=$(count "$s" a "$a") ib=$(count "$s" b "$b")
    printf ' %14s %14s %8s' "$ia" "$ib" "$(awk -v x="$ia" -v y="$ib" 'BEGIN {printf "%.4f", x ? y / x : 0}')"
  fi
  echo
done
