#!/usr/bin/env bash
# Writes a factory preset document from renderer settings:
#   tools/presets/new-preset.sh BUILD_DIR "Name" "One-line description" presets/name.xml [settings...]
# The settings are tessaron-render's (--mode, --direction, --set ID=VALUE, --steps1, --steps2),
# applied to a fresh instance. Edit the written XML by hand as you like; the build checks it.
set -euo pipefail
build=$1 name=$2 description=$3 out=$4
shift 4
state=$(mktemp)
trap 'rm -f "$state"' EXIT
"$build/tools/render/tessaron-render" "$@" --save-state "$state" >/dev/null
"$build/tools/presets/tessaron-presets" --document "$name" "$description" "$state" "$out"
