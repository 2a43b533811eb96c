#!/usr/bin/env bash
# Fails when an engine layer reads the preferences singleton: the engine takes
# the user's choices as option records that the front ends (cli/, gtk/) fill.
# Prints each offending line as file:line. Layers come from layers.txt; the
# front ends, the launcher and main/Settings.* itself may read it.
set -euo pipefail
cd "$(dirname "$0")/.."
engine=()
while IFS=: read -r layer _; do
  case "$layer" in
    cli | gtk | launcher) ;;
    *) [ -d "$layer" ] && engine+=("$layer") ;;
  esac
done < <(grep -E '^[a-z]+:' layers.txt)

hits=$(grep -rnE --include='*.h' --include='*.cpp' 'Settings::instance\b' "${engine[@]}" |
  grep -vE '^main/Settings\.(h|cpp):' || true)
if [ -n "$hits" ]; then
  echo "$hits" | sed -E 's/^([^:]+:[0-9]+):.*/\1: an engine layer reads Settings::instance; pass an option record instead/'
  exit 1
fi
echo "check-settings: no engine layer reads the preferences singleton (${#engine[@]} layers)"
