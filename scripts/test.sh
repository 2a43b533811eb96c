#!/usr/bin/env bash
# Sets up, builds and runs every test: the GoogleTest suites under CTest, then
# a short smoke run of each fuzz target when clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

(cd build && ctest --output-on-failure -j"$(nproc)")

if command -v clang++ >/dev/null 2>&1; then
  bash scripts/fuzz.sh 5
fi
