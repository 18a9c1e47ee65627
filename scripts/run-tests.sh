#!/bin/sh
# Builds and runs every test. The tests start their own servers on 127.0.0.1 and
# a private Secret Service (for the credential store), so nothing else is needed.
# The Secret Service keeps its keyring in a folder of this run alone: two runs at
# once (or a desktop session's own keyring) never write the same file.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
XDG_DATA_HOME=$(mktemp -d "${TMPDIR:-/tmp}/quillo-tests.XXXXXX")
export XDG_DATA_HOME
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
status=0
dbus-run-session -- sh -c "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; cd build && ctest --output-on-failure -j$jobs" || status=$?
if [ "$status" -ne 0 ]; then
    # What failed, once more at the very end: a log cut short in its middle
    # still shows each failed check and where it is.
    echo "---- failed checks ----"
    grep -h -A3 -E '^(FAIL!|QFATAL)|\[  FAILED  \]|Received signal|ERROR: AddressSanitizer' build/Testing/Temporary/LastTest.log | cut -c1-400 | tail -n 80 || true
fi
exit "$status"
