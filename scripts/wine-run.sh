#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine 64-bit:
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# CMake's cross-compiling emulator (test discovery, CTest, build steps) and the scripts
# call it. The prefix is TESSARON_WINEPREFIX (default ~/.cache/tessaron-wine), created on
# first use under a lock so that parallel callers share one finished prefix.
set -euo pipefail

export WINEPREFIX=${TESSARON_WINEPREFIX:-$HOME/.cache/tessaron-wine}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs: the programs need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
export WINELOADER=$wine

mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/.tessaron-ready" ]; then
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.tessaron-ready" ]; then
            "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
            wineserver -w </dev/null >/dev/null 2>&1 || true
            touch "$WINEPREFIX/.tessaron-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi

# The first program of a session starts the wine server and Wine's own services (explorer,
# services.exe, ...), which inherit that program's output handles and outlive it: a caller
# that captures the output through a pipe (CTest, test discovery) would wait for them. So
# the server is started here, detached, with its output discarded (it stays a minute after
# its last client), and the program writes into a file that is copied to our output once
# it has ended.
wineserver -p60 </dev/null >/dev/null 2>&1 || true

log=$(mktemp "${TMPDIR:-/tmp}/tessaron-wine.XXXXXX")
trap 'rm -f "$log"' EXIT
set +e
"$wine" "$@" >"$log" 2>&1
rc=$?
set -e
cat "$log"
exit $rc
