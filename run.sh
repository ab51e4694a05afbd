#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tessaron (Release), installs the plug-ins and
# the demo loops, and renders the demo.
#   ./run.sh                 render the demo loops (drums as Audio 1, chords as Audio 2)
#   ./run.sh --render ARGS   run tessaron-render with your own arguments (see --help)
#   ./run.sh --presets       render every factory preset on the demo loops into out/presets/
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

tessaron_install_packages
tessaron_build Release build -DTESSARON_BUILD_TESTS=OFF -DTESSARON_BUILD_BENCHMARKS=OFF

vst3_presets="$HOME/.vst3/presets/Quillfen/Tessaron"
state_presets="$HOME/.local/share/Tessaron/presets"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/share/Tessaron/samples"
rm -rf "$HOME/.vst3/Tessaron.vst3" "$HOME/.lv2/Tessaron.lv2" "$HOME/.lv2/Tessaron-Presets.lv2" "$vst3_presets" "$state_presets"
mkdir -p "$vst3_presets" "$state_presets"
cp -r build/Tessaron_artefacts/Release/VST3/Tessaron.vst3 "$HOME/.vst3/"
cp -r build/Tessaron_artefacts/Release/LV2/Tessaron.lv2 "$HOME/.lv2/"
cp -r build/presets/lv2/Tessaron-Presets.lv2 "$HOME/.lv2/"
cp build/presets/vst3/*.vstpreset "$vst3_presets/"
cp build/presets/state/* "$state_presets/"
cp build/samples/*.wav "$HOME/.local/share/Tessaron/samples/"
echo "installed: $HOME/.vst3/Tessaron.vst3, $HOME/.lv2/Tessaron.lv2, demo loops in $HOME/.local/share/Tessaron/samples"
echo "factory presets: $vst3_presets (VST3), $HOME/.lv2/Tessaron-Presets.lv2 (LV2), $state_presets (renderer)"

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
