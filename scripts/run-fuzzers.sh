#!/bin/sh
# Builds the fuzzers of tests/fuzz with clang (address and undefined-behaviour
# sanitizers) into build-fuzz/ and runs each of them in turn.
#
# Usage: scripts/run-fuzzers.sh [SECONDS] [CORES]
#   SECONDS  the time of the whole run, shared by the fuzzers (default 3600);
#            QUILLO_FUZZ_SECONDS_EACH instead gives each fuzzer its own.
#   CORES    processes each fuzzer runs in (default 4).
# QUILLO_FUZZ_HARNESSES names the fuzzers to run (default: all of them), and
# JOBS=3 builds three at a time (default: one per core the fuzzers run on).
# Seeds are the committed fixtures, the sample document, the hostile files of
# tests/common/make_hostile_pdfs.py and of QUILLO_HOSTILE_DIR (default
# ../shared/hostile, when there), and the form, signed, encrypted and paired
# files of tests/fuzz/make_seeds.py; what the fuzzers learn is kept in
# build-fuzz/corpus/. Every input that crashed, leaked, hung or took too much
# memory is first played again (tests/fuzz/crashes/), under a limit on the
# process's memory and on any one allocation, and a new one is kept there as
# a fixture: the run then fails, naming it.
#
# QUILLO_FUZZ_RUNS=N makes the run repeatable, as CI needs it: each fuzzer
# makes N runs in one process from a fixed random seed, starting from seeds
# that come out the same on every machine (no shared hostile files, no freshly
# signed or encrypted seeds) and from no earlier corpus, with the addresses
# of a process the same each time (no address randomisation: the engine's
# tables hash pointers), CORES fuzzers at a time. A commit then passes or
# fails the same way here and in CI, and what a timed run would find at random
# is left to the long runs. With
# QUILLO_FUZZ_SECONDS_EACH as well, each stops at that time: a slower machine
# makes a shorter prefix of the same run.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-3600}
cores=${2:-4}
harnesses=${QUILLO_FUZZ_HARNESSES:-"open_render save_reopen annots window_open signatures forms page_ops annot_writers"}
count=$(echo $harnesses | wc -w)
each=${QUILLO_FUZZ_SECONDS_EACH:-$((seconds / count))}
runs=${QUILLO_FUZZ_RUNS:-}
jobs=${JOBS:-$cores}

if ! command -v clang >/dev/null 2>&1; then
    echo "clang is not installed: no fuzzing" >&2
    exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target quillo_fuzzers

seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
cp tests/fixtures/*.pdf samples/*.pdf "$seeds"/
python3 tests/common/make_hostile_pdfs.py "$seeds/hostile" >/dev/null
hostile=${QUILLO_HOSTILE_DIR:-../shared/hostile}
if [ -z "$runs" ] && [ -d "$hostile" ]; then
    cp "$hostile"/*.pdf "$seeds/hostile"/ 2>/dev/null || true
fi
# Seeds beyond a megabyte only slow every mutation down.
find "$seeds/hostile" -name '*.pdf' -size -1024k -exec mv {} "$seeds"/ \;
rm -rf "$seeds/hostile"
if [ -n "$runs" ]; then
    python3 tests/fuzz/make_seeds.py --fixed "$seeds" tests/fixtures/*.pdf samples/*.pdf
else
    python3 tests/fuzz/make_seeds.py "$seeds" tests/fixtures/*.pdf samples/*.pdf
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
found=0

# Keeps what a run found as a fixture, and marks the run failed. A merely slow
# input (slow-unit-*) is no fault.
keep_faults() {
    if [ -f "build-fuzz/$1.status" ] && [ "$(cat "build-fuzz/$1.status")" -ne 0 ]; then
        echo "$1 ended with status $(cat "build-fuzz/$1.status") (see build-fuzz/$1.log)" >&2
        found=1
    fi
    rm -f "build-fuzz/$1.status"
    for artifact in "build-fuzz/artifacts/$1"/crash-* "build-fuzz/artifacts/$1"/leak-* \
                    "build-fuzz/artifacts/$1"/timeout-* "build-fuzz/artifacts/$1"/oom-*; do
        [ -f "$artifact" ] || continue
        name="tests/fuzz/crashes/$1/$(basename "$artifact")"
        mv "$artifact" "$name"
        echo "new fault input: $name (see build-fuzz/$1.log)" >&2
        found=1
    done
}

for harness in $harnesses; do
    binary="build-fuzz/tests/fuzz/fuzz_$harness"
    kept="tests/fuzz/crashes/$harness"
    # Only what this run finds is new: an earlier run's inputs are kept already.
    rm -rf "build-fuzz/artifacts/$harness"
    mkdir -p "$kept" "build-fuzz/corpus/$harness" "build-fuzz/artifacts/$harness"
    if [ -n "$(ls -A "$kept")" ]; then
        echo "== $harness: the inputs kept from earlier runs"
        "$binary" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=30 "$kept"/* || found=1
    fi
done

# Crashes, leaks, hangs past the timeout and memory beyond the limit end a
# run; the timed runs go on past them and keep each.
limits="-dict=tests/fuzz/pdf.dict -max_len=65536 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1"
if [ -n "$runs" ]; then
    same_addresses=""
    if setarch -R true 2>/dev/null; then
        same_addresses="setarch -R"
    fi
    batch=""
    for harness in $harnesses; do
        corpus="build-fuzz/ci-corpus/$harness"
        rm -rf "$corpus"
        mkdir -p "$corpus"
        echo "== $harness: $runs runs from seed 1${QUILLO_FUZZ_SECONDS_EACH:+, at most ${each}s}"
        # shellcheck disable=SC2086
        ($same_addresses "build-fuzz/tests/fuzz/fuzz_$harness" $limits -seed=1 -runs="$runs" \
            ${QUILLO_FUZZ_SECONDS_EACH:+-max_total_time=$each} -artifact_prefix="build-fuzz/artifacts/$harness/" \
            "$corpus" "$seeds" >"build-fuzz/$harness.log" 2>&1; echo $? >"build-fuzz/$harness.status") &
        batch="$batch $harness"
        if [ "$(echo $batch | wc -w)" -ge "$cores" ]; then
            wait
            for done_harness in $batch; do
                tail -n 3 "build-fuzz/$done_harness.log" | sed "s/^/$done_harness: /"
                keep_faults "$done_harness"
            done
            batch=""
        fi
    done
    wait
    for done_harness in $batch; do
        tail -n 3 "build-fuzz/$done_harness.log" | sed "s/^/$done_harness: /"
        keep_faults "$done_harness"
    done
else
    for harness in $harnesses; do
        echo "== $harness: ${each}s on $cores cores"
        # shellcheck disable=SC2086
        "build-fuzz/tests/fuzz/fuzz_$harness" $limits -max_total_time="$each" \
            -fork="$cores" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
            -artifact_prefix="build-fuzz/artifacts/$harness/" \
            "build-fuzz/corpus/$harness" "$seeds" >"build-fuzz/$harness.log" 2>&1 || true
        tail -n 5 "build-fuzz/$harness.log"
        keep_faults "$harness"
    done
fi
if [ "$found" -ne 0 ]; then
    echo "fuzzing found faults: their inputs are in tests/fuzz/crashes/" >&2
    exit 1
fi
echo "$count passed, 0 failed"
