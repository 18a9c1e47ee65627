#!/bin/sh
# Builds the fuzzers of tests/fuzz with clang (address and undefined-behaviour
# sanitizers) into build-fuzz/ and runs each of them in turn.
#
# Usage: scripts/run-fuzzers.sh [SECONDS] [CORES]
#   SECONDS  the time of the whole run, shared by the fuzzers (default 3600);
#            QUILLO_FUZZ_SECONDS_EACH instead gives each fuzzer its own.
#   CORES    processes each fuzzer runs in (default 4).
# QUILLO_FUZZ_HARNESSES names the fuzzers to run (default: all of them).
# Seeds are the committed fixtures, the sample document, the hostile files of
# tests/common/make_hostile_pdfs.py and of QUILLO_HOSTILE_DIR (default
# ../shared/hostile, when there), and the form, signed, encrypted and paired
# files of tests/fuzz/make_seeds.py; what the fuzzers learn is kept in
# build-fuzz/corpus/. Every input that crashed, leaked or hung is first played
# again (tests/fuzz/crashes/), and a new one is kept there as a fixture: the
# run then fails, naming it.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-3600}
cores=${2:-4}
harnesses=${QUILLO_FUZZ_HARNESSES:-"open_render save_reopen annots window_open signatures forms page_ops annot_writers"}
count=$(echo $harnesses | wc -w)
each=${QUILLO_FUZZ_SECONDS_EACH:-$((seconds / count))}

if ! command -v clang >/dev/null 2>&1; then
    echo "clang is not installed: no fuzzing" >&2
    exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$cores" --target quillo_fuzzers

seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
cp tests/fixtures/*.pdf samples/*.pdf "$seeds"/
python3 tests/common/make_hostile_pdfs.py "$seeds/hostile" >/dev/null
hostile=${QUILLO_HOSTILE_DIR:-../shared/hostile}
if [ -d "$hostile" ]; then
    cp "$hostile"/*.pdf "$seeds/hostile"/ 2>/dev/null || true
fi
# Seeds beyond a megabyte only slow every mutation down.
find "$seeds/hostile" -name '*.pdf' -size -1024k -exec mv {} "$seeds"/ \;
rm -rf "$seeds/hostile"
python3 tests/fuzz/make_seeds.py "$seeds" tests/fixtures/*.pdf samples/*.pdf

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
found=0
for harness in $harnesses; do
    binary="build-fuzz/tests/fuzz/fuzz_$harness"
    kept="tests/fuzz/crashes/$harness"
    corpus="build-fuzz/corpus/$harness"
    artifacts="build-fuzz/artifacts/$harness"
    # Only what this run finds is new: an earlier run's inputs are kept already.
    rm -rf "$artifacts"
    mkdir -p "$kept" "$corpus" "$artifacts"
    if [ -n "$(ls -A "$kept")" ]; then
        echo "== $harness: the inputs kept from earlier runs"
        "$binary" -rss_limit_mb=2048 -timeout=30 "$kept"/* || found=1
    fi
    echo "== $harness: ${each}s on $cores cores"
    "$binary" -dict=tests/fuzz/pdf.dict -max_len=65536 -timeout=30 -rss_limit_mb=2048 -max_total_time="$each" \
        -fork="$cores" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$artifacts/" \
        -print_final_stats=1 "$corpus" "$seeds" >"build-fuzz/$harness.log" 2>&1 || true
    tail -n 5 "build-fuzz/$harness.log"
    # Crashes, leaks, hangs past the timeout and memory beyond the limit; a
    # merely slow input (slow-unit-*) is no fault.
    for artifact in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*; do
        [ -f "$artifact" ] || continue
        name="$kept/$(basename "$artifact")"
        mv "$artifact" "$name"
        echo "new fault input: $name (see build-fuzz/$harness.log)" >&2
        found=1
    done
done
if [ "$found" -ne 0 ]; then
    echo "fuzzing found faults: their inputs are in tests/fuzz/crashes/" >&2
    exit 1
fi
echo "$count passed, 0 failed"
