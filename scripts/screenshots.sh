#!/usr/bin/env bash
# Regenerates the editor pictures of the README (docs/screens/editor-*.png) from the real
# editor with tessaron-snapshot. Needs no display: the tool starts a private Xvfb when
# DISPLAY is unset.
#   ./scripts/screenshots.sh                 build the tool (build-snapshot/) and write every image
#   BUILD_DIR=build-tests ./scripts/...      use an existing build tree instead
#   JOBS=4 ./scripts/...                     limit the parallel compile jobs
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

tessaron_install_packages
build="${BUILD_DIR:-build-snapshot}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF \
          -DTESSARON_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" --target tessaron-snapshot --parallel "${JOBS:-$(nproc)}"

snap="$build/tools/snapshot/tessaron-snapshot"
out=docs/screens
mkdir -p "$out"

# A track playing into both inputs, just switched to the FFT Vocoder: the meters move and
# the status strip explains the mode.
playing=(--mode "FFT Vocoder" --sidechain --levels 0.62,0.35,0.5)

for theme in light dark; do
    "$snap" --out "$out/editor-$theme-1x.png" --theme "$theme" "${playing[@]}"
    "$snap" --out "$out/editor-$theme-2x.png" --theme "$theme" --size 1440x1144 "${playing[@]}"
    "$snap" --out "$out/editor-settings-$theme-1x.png" --theme "$theme" --settings "${playing[@]}"
done
