#!/bin/sh
# Found Files against content made to look like a file start in sector after
# sector: a zip written to a pipe (data descriptors) with members on sector
# boundaries, "<html>" at every sector with no closing tag, a 512-byte "ftyp"
# atom in every sector, and a RIFF header in every sector. Each is made at
# 16 MiB and at 64 MiB; the Deep Scan of each (tvx scan) is timed next to
# `cat` of the same page-cached file, with the number of found files and
# their total size. A scan that keeps pace with the data takes about four
# times as long at 64 MiB as at 16 MiB.
#   bench/hostile_found_bench.sh [SIZES_MIB...]     (default 16 64)
# Environment: TVX (default build/bin/tvx), TOLVEX_BENCH_DIR (default
# $TMPDIR/tolvex-hostile-bench); images there are reused.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
tvx=${TVX:-$here/build/bin/tvx}
cache=${TOLVEX_BENCH_DIR:-${TMPDIR:-/tmp}/tolvex-hostile-bench}
[ -x "$tvx" ] || { echo "no tvx at $tvx (set TVX)" >&2; exit 2; }
[ $# -gt 0 ] || set -- 16 64
mkdir -p "$cache"
export LC_ALL=C.UTF-8 TZ=UTC

now_ms() { date +%s%3N; }

make_image() {  # kind mib path
  python3 - "$1" "$2" "$3" <<'PY'
import os, struct, subprocess, sys, tempfile
kind, mib, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
size = mib << 20
words = b"the quick brown fox jumps over the lazy dog\n"
prose = (words * (size // len(words) + 1))[:size]
if kind == "zip":
    # Stored members of exactly 64 KiB each (header 30 + 5-byte name +
    # data + 16-byte descriptor), zipped to a pipe.
    with tempfile.TemporaryDirectory() as d:
        names = []
        for i in range(size // 65536):
            name = "m%04d" % i
            with open(os.path.join(d, name), "wb") as f:
                f.write(prose[:65536 - 51])
            names.append(name)
        with open(path, "wb") as out:
            zip_ = subprocess.Popen(["zip", "-q", "-0", "-X", "-", "-@"], cwd=d, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE)
            cat = subprocess.Popen(["cat"], stdin=zip_.stdout, stdout=out)
            zip_.stdout.close()
            zip_.communicate("\n".join(names).encode())
            cat.wait()
    sys.exit(0)
image = bytearray(prose if kind == "html" else bytes(size))
for at in range(0, size, 512):
    if kind == "html":
        image[at:at + 12] = b"<html><body>"
    elif kind == "mov":
        image[at:at + 20] = b"\0\0\x02\0ftypisom\0\0\0\0isom"
    elif kind == "riff":
        image[at:at + 16] = b"RIFF" + struct.pack("<I", (8 << 20) - 8) + b"WAVEfmt "
with open(path, "wb") as f:
    f.write(image)
PY
}

found_bytes() {  # image scan: the sizes of every file in Found Files, added up
  "$tvx" --quiet --format json ls "$1" --load "$2" --sectors 0 --fs found 2> /dev/null | python3 -c '
import json, sys
text = sys.stdin.read()
entries = json.loads(text)["entries"] if text.strip() else []
print(sum(e["size"] or 0 for e in entries if not e["directory"]))'
}

printf '%-6s %5s %10s %10s %12s %14s\n' "input" "MiB" "tvx s" "cat s" "found files" "found bytes"
for kind in zip html mov riff; do
  for mib in "$@"; do
    img=$cache/$kind-$mib.img
    [ -s "$img" ] || make_image "$kind" "$mib" "$img"
    cat "$img" > /dev/null
    t0=$(now_ms)
    cat "$img" > /dev/null
    cat_ms=$(( $(now_ms) - t0 ))
    t0=$(now_ms)
    "$tvx" --quiet --format json scan "$img" --save "$cache/$kind-$mib.scan" > "$cache/$kind-$mib.json" 2> "$cache/$kind-$mib.err" || true
    tvx_ms=$(( $(now_ms) - t0 ))
    files=$(sed -n 's/.*"cbrFiles": \([0-9]*\).*/\1/p' "$cache/$kind-$mib.json")
    bytes=$(found_bytes "$img" "$cache/$kind-$mib.scan")
    awk -v k="$kind" -v m="$mib" -v t="$tvx_ms" -v c="$cat_ms" -v f="${files:-?}" -v b="$bytes" \
      'BEGIN { printf "%-6s %5d %10.2f %10.2f %12s %14s\n", k, m, t / 1000, c / 1000, f, b }'
    if [ -s "$cache/$kind-$mib.err" ]; then sed "s/^/    /" "$cache/$kind-$mib.err"; fi
  done
done
