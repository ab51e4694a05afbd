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

# The prefix's set-up; bumped when it changes, so that an older prefix is set up again.
setup_version=2
ready() { [ "$(cat "$WINEPREFIX/.tessaron-ready" 2>/dev/null)" = "$setup_version" ]; }

mkdir -p "$(dirname "$WINEPREFIX")"
if ! ready; then
    (
        flock 9
        if ! ready; then
            "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
            # No window manager runs on the tests' display: Wine's windows are not to wait
            # for one (a managed window waits about a second to be mapped and unmapped).
            "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
            wineserver -w </dev/null >/dev/null 2>&1 || true
            echo "$setup_version" > "$WINEPREFIX/.tessaron-ready"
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

#
# Now and then (about one start in two thousand) Wine cannot set up a new process: the
# address it needs for Windows' shared user data is already taken in the new Linux process
# ("failed to map the shared user data: c0000018", printed only when WINEDEBUG shows errors),
# and it ends with exit code 1 before any of the program has run. A start that ends like
# that, with no output at all, is tried again; the programs run here all print something.
log=$(mktemp "${TMPDIR:-/tmp}/tessaron-wine.XXXXXX")
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
    set +e
    "$wine" "$@" >"$log" 2>&1
    rc=$?
    set -e
    if [ $rc -eq 0 ] || [ -s "$log" ]; then
        break
    fi
    echo "wine-run.sh: $1 ended with exit code $rc and printed nothing (start $attempt of 3)" >&2
done
cat "$log"
exit $rc
