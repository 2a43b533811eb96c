#!/usr/bin/env bash
# The demo itself, over already built programs in the folder given.
set -euo pipefail
bin="$(cd "$1" && pwd)"
"$bin/tvx" --version
