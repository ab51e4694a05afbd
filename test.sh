#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tessaron with its tests and runs the whole
# suite through CTest. Starts a virtual X display when none is set.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

tessaron_install_packages
tessaron_install_test_packages
tessaron_build Release build-tests

if [ -z "${DISPLAY:-}" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
    export DISPLAY="$display"
    sleep 1
fi

cd build-tests
ctest --output-on-failure --parallel "$(nproc)" --timeout 1500
