#!/usr/bin/env bash
# Sets up, builds and runs the built-in demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/demo-run.sh build/bin
