#!/bin/sh
# Draws the main states of the program in a virtual X server and writes them as
# PNGs to the folder given (default: screenshots/): the home page, a document
# tab, the password prompt, the password dialog and a second window.
set -eu
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-screenshots}")
./scripts/build.sh >/dev/null
mkdir -p "$out"
QUILLO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1100x24" ./build/tests/qml_tst_qmlscreens >/dev/null
ls "$out"/*.png
