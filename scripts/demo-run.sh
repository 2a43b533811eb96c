#!/usr/bin/env bash
# The demo itself, over already built programs in the folder given.
set -euo pipefail
bin="$(cd "$1" && pwd)"
"$bin/tvx" --version
# Whatever this machine shows: with no block device visible the list still
# holds the mounted file systems and the home folder.
"$bin/tvx" sources
"$bin/tvx" --format json sources
