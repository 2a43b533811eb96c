#!/usr/bin/env bash
# Sets up, builds and runs every test: the GoogleTest suites under CTest, then
# a short smoke run of each fuzz target and a short damage-torture pass under
# the sanitizers when clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-layers.sh
bash scripts/check-settings.sh
bash scripts/check-fs-names.sh

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
(cd build && ctest --output-on-failure -j"$(nproc)") 2>&1 | tee "$log" || status=$?

if [ "$status" -eq 0 ] && command -v clang++ >/dev/null 2>&1; then
  bash scripts/fuzz.sh 2
  bash scripts/torture.sh 30 1
fi

# The CTest summary again as the last line, in the plain "N passed, N failed" form.
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
if [ -n "$summary" ]; then
  failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  total=$(echo "$summary" | sed -E 's/.* tests failed out of ([0-9]+).*/\1/')
  echo "tests: $((total - failed)) passed, $failed failed"
fi
exit "$status"
