#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tessaron (Release), installs the plug-ins and
# the demo loops, and renders the demo.
#   ./run.sh                 render the demo loops (drums as Audio 1, chords as Audio 2)
#   ./run.sh --render ARGS   run tessaron-render with your own arguments (see --help)
#   ./run.sh --windows       cross-build the Windows VST3, Standalone and renderer into dist/
set -euo pipefail
cd "$(dirname "$0")"

# The Windows x86-64 VST3, Standalone and renderer, packed into dist/ (scripts/windows.sh).
if [ "${1:-}" = "--windows" ]; then
    exec scripts/windows.sh package
fi

source scripts/setup.sh

tessaron_install_packages
tessaron_build Release build -DTESSARON_BUILD_TESTS=OFF -DTESSARON_BUILD_BENCHMARKS=OFF

mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/share/Tessaron/samples"
rm -rf "$HOME/.vst3/Tessaron.vst3" "$HOME/.lv2/Tessaron.lv2"
cp -r build/Tessaron_artefacts/Release/VST3/Tessaron.vst3 "$HOME/.vst3/"
cp -r build/Tessaron_artefacts/Release/LV2/Tessaron.lv2 "$HOME/.lv2/"
cp build/samples/*.wav "$HOME/.local/share/Tessaron/samples/"
echo "installed: $HOME/.vst3/Tessaron.vst3, $HOME/.lv2/Tessaron.lv2, demo loops in $HOME/.local/share/Tessaron/samples"

render=build/tools/render/tessaron-render
if [ "${1:-}" = "--render" ]; then
    shift
    exec "$render" "$@"
fi

samples="$HOME/.local/share/Tessaron/samples"
mkdir -p out
"$render" --audio1 "$samples/Full_Drums_120.wav" --audio2 "$samples/Chord Sequence C Minor_120.wav" \
          --out out/demo.wav "$@"
