#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tessaron (Release), installs the plug-ins and
# the demo loops, and renders the demo.
#   ./run.sh                 render the demo loops (drums as Audio 1, chords as Audio 2)
#   ./run.sh --render ARGS   run tessaron-render with your own arguments (see --help)
#   ./run.sh --windows       cross-build the Windows VST3, Standalone and renderer into dist/
#   ./run.sh --app           start the standalone application with the demo loops loaded
#   ./run.sh --presets       render every factory preset on the demo loops into out/presets/
set -euo pipefail
cd "$(dirname "$0")"

# The Windows x86-64 VST3, Standalone and renderer, packed into dist/ (scripts/windows.sh).
if [ "${1:-}" = "--windows" ]; then
    exec scripts/windows.sh package
fi

source scripts/setup.sh

tessaron_install_packages
tessaron_build Release build -DTESSARON_BUILD_TESTS=OFF -DTESSARON_BUILD_BENCHMARKS=OFF

scripts/install.sh build

if [ "${1:-}" = "--app" ]; then
    shift
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "The standalone application needs a graphical display (DISPLAY is not set)." >&2
        exit 1
    fi
    exec build/Tessaron_artefacts/Release/Standalone/Tessaron "$@"
fi

render=build/tools/render/tessaron-render
if [ "${1:-}" = "--render" ]; then
    shift
    exec "$render" "$@"
fi

samples="$HOME/.local/share/Tessaron/samples"
mkdir -p out
if [ "${1:-}" = "--presets" ]; then
    mkdir -p out/presets
    "$render" --list-presets | while IFS=$'\t' read -r name description; do
        echo "$name: $description"
        "$render" --audio1 "$samples/Full_Drums_120.wav" --audio2 "$samples/Chord Sequence C Minor_120.wav" \
                  --preset "$name" --out "out/presets/$name.wav"
    done
    exit 0
fi
"$render" --audio1 "$samples/Full_Drums_120.wav" --audio2 "$samples/Chord Sequence C Minor_120.wav" \
          --out out/demo.wav "$@"
