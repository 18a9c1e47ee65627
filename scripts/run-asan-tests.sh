#!/bin/sh
# Builds Quillo with AddressSanitizer into build-asan/ and with the
# undefined-behaviour sanitizer into build-ubsan/, and runs the tests in each.
# Arguments go to ctest, e.g. `scripts/run-asan-tests.sh -R document_` for the
# document tests only; SANITIZERS="ubsan" runs one build only, JOBS=3 builds
# and tests three at a time instead of one per processor. Leaks are
# reported; scripts/lsan.supp lists the few that system libraries make (whole
# stacks are taken, so that they can be named).
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export QT_QPA_PLATFORM=offscreen
# The sanitizer's build runs several times slower: Qt Test takes a test function
# for hung after 25 minutes instead of 5, before ctest stops it at 30.
export QTEST_FUNCTION_TIMEOUT=1500000
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for sanitizer in ${SANITIZERS:-asan ubsan}; do
    option=$(echo "QUILLO_$sanitizer" | tr '[:lower:]' '[:upper:]')
    # Debug data compressed: a smaller build, and the reports keep their lines.
    cmake -S . -B "build-$sanitizer" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-D$option=ON" \
        -DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib \
        -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib
    cmake --build "build-$sanitizer" -j"$jobs"
    (cd "build-$sanitizer" && dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
jobs=$1; shift; exec ctest --output-on-failure -j"$jobs" "$@"' sh "$jobs" "$@")
done
