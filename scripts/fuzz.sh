#!/usr/bin/env bash
# The sanitizer build (clang, AddressSanitizer and UBSan): builds the libFuzzer
# targets and runs each for the given number of seconds (default 5). With
# --tests it also runs, under the sanitizers, the tests that guard buffers
# sized from the Source (by hand: they double the build). Any crash, leak or
# sanitizer report fails the run. tvx is built here too, for scripts/torture.sh,
# and the small test program of the Source-geometry tests, which always runs.
#   fuzz.sh [SECONDS] [--tests]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
with_tests="${2:-}"
# -O1 with line tables only: sanitizer reports keep their lines, and the
# build stays a fraction of the full debug-info one.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DTOLVEX_FUZZ=ON -DTOLVEX_TESTS=ON -DTOLVEX_BENCH=OFF >/dev/null
shopt -s nullglob
names=()
for src in fuzz/fuzz_*.cpp; do names+=("$(basename "$src" .cpp)"); done
sanitized_tests=(test_sanitized_geometry)
[ "$with_tests" = "--tests" ] && sanitized_tests+=(test_session test_storage)
cmake --build build-fuzz -j"$(nproc)" --target "${names[@]}" tvx "${sanitized_tests[@]}" >/dev/null
for name in "${names[@]}"; do
  t="build-fuzz/fuzz/$name"
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "fuzz: $name for ${seconds}s" >&2
  "$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=0 \
    "$corpus" "${seeds[@]}" >"build-fuzz/$name.log" 2>&1 || { cat "build-fuzz/$name.log" >&2; exit 1; }
done
echo "fuzz: ${#names[@]} targets ran clean" >&2
for t in "${sanitized_tests[@]}"; do
  "build-fuzz/bin/$t" --gtest_brief=1 >"build-fuzz/$t.log" 2>&1 || { cat "build-fuzz/$t.log" >&2; exit 1; }
done
echo "sanitizers: ${sanitized_tests[*]} passed" >&2
