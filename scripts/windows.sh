#!/usr/bin/env bash
# The Windows x86-64 build: cross-compiled on Debian with mingw-w64, statically linked (the
# programs need only the DLLs that Windows ships), and tested under Wine.
#   scripts/windows.sh package   Release build of the VST3, the Standalone and the renderer,
#                                packed with the README (and the presets, when there are
#                                some) into dist/Tessaron-VERSION-windows-x64.zip
#   scripts/windows.sh test      the test suite cross-built into build-win-tests and run
#                                under Wine through CTest, with the Linux parity tests
#                                (they use build-tests' Linux renderer, built if missing)
# Installs the Debian packages it needs (as root) and builds the mingw libraries once into
# ~/.cache/tessaron-mingw (TESSARON_MINGW_CACHE).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
source scripts/windows-deps.sh

stage=${1:-}
case $stage in
    package|test) ;;
    *) echo "usage: scripts/windows.sh package|test" >&2; exit 2 ;;
esac

tessaron_install_packages "${TESSARON_WINDOWS_PACKAGES[@]}"
tessaron_mingw_deps "$(nproc)"

cross_args=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
            -DTESSARON_MINGW_PREFIX="$TESSARON_MINGW_PREFIX" -DTESSARON_BUILD_BENCHMARKS=OFF)
version=$(sed -n 's/^project(Tessaron VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

if [ "$stage" = package ]; then
    tessaron_build Release build-win "${cross_args[@]}" -DTESSARON_BUILD_TESTS=OFF

    artefacts=build-win/Tessaron_artefacts/Release
    name=Tessaron-$version-windows-x64
    staging=build-win/package/$name
    rm -rf "build-win/package"
    mkdir -p "$staging" dist
    cp -r "$artefacts/VST3/Tessaron.vst3" "$staging/"
    cp "$artefacts/Standalone/Tessaron.exe" build-win/tools/render/tessaron-render.exe "$staging/"
    cp README.md "$staging/"
    # The factory presets as the build made them (state files and VST3 presets).
    if [ -d build-win/presets ]; then
        cp -r build-win/presets "$staging/"
        # LV2 is a Linux format.
        rm -rf "$staging/presets/built.stamp" "$staging/presets/lv2"
    elif [ -d presets ]; then
        cp -r presets "$staging/"
    fi
    [ -d build-win/samples ] && cp -r build-win/samples "$staging/"
    # Symbols stay in the build tree; the shipped files are stripped.
    x86_64-w64-mingw32-strip "$staging/Tessaron.exe" "$staging/tessaron-render.exe" \
        "$staging/Tessaron.vst3/Contents/x86_64-win/Tessaron.vst3"
    rm -f "dist/$name.zip"
    (cd build-win/package && cmake -E tar cf "../../dist/$name.zip" --format=zip "$name")
    echo "packed dist/$name.zip:"
    (cd build-win/package && find "$name" -type f | sort | sed 's/^/  /')
    exit 0
fi

# test: the Linux renderer for the parity tests.
linux_render=$PWD/build-tests/tools/render/tessaron-render
if [ ! -x "$linux_render" ]; then
    cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build-tests --target tessaron-render --parallel "$(nproc)"
fi

tessaron_build Release build-win-tests "${cross_args[@]}" -DTESSARON_LINUX_RENDER="$linux_render"

tessaron_start_xvfb

# One prefix for the run, created before the tests start side by side; its server is
# stopped at the end.
export TESSARON_WINEPREFIX=${TESSARON_WINEPREFIX:-$HOME/.cache/tessaron-wine}
scripts/wine-run.sh cmd /c exit >/dev/null
stop_wine() { WINEPREFIX=$TESSARON_WINEPREFIX wineserver -k >/dev/null 2>&1 || true; }
trap 'stop_wine; [ -n "$TESSARON_XVFB_PID" ] && kill "$TESSARON_XVFB_PID" 2>/dev/null || true' EXIT

cd build-win-tests
ctest --output-on-failure --parallel "$(nproc)" --timeout 1500
