#!/usr/bin/env bash
# Damage torture of the sanitizer-built tvx over seeded damaged images (see
# scripts/torture.py). The test command runs a short pass; before resolving
# work on a parser run a long one by hand, e.g.
#   bash scripts/torture.sh 1800 1000
# Arguments: seconds (default 60), first seed (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build-fuzz/bin/tvx ] || bash scripts/fuzz.sh 1
exec python3 scripts/torture.py --tvx build-fuzz/bin/tvx --seconds "${1:-60}" --seed "${2:-1}"
