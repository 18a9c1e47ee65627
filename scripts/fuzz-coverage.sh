#!/bin/sh
# How much of the program the fuzzers reach: replays what they learnt
# (build-fuzz/corpus/, left by scripts/run-fuzzers.sh) and their seeds through
# the same harnesses built with clang's source coverage (build-fuzz-cov/), and
# reports, for each harness and for all of them together, the functions run
# and the files reached of engine-ext/ and of the Qt layer (app/, document/,
# signing/, forms/, services/, platform/).
#
# Usage: scripts/fuzz-coverage.sh [CORES]
# The merged profile is build-fuzz-cov/coverage/all.profdata; the line-by-line
# report for a browser is written to build-fuzz-cov/coverage/html/.
set -eu
cd "$(dirname "$0")/.."
cores=${1:-4}
harnesses="open_render save_reopen annots window_open signatures forms page_ops annot_writers"
for tool in clang llvm-profdata llvm-cov; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
if [ ! -d build-fuzz/corpus ]; then
    echo "no corpus: run scripts/run-fuzzers.sh first" >&2
    exit 1
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz-cov -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_FUZZ=ON \
    -DQUILLO_FUZZ_COVERAGE=ON >/dev/null
cmake --build build-fuzz-cov -j"$cores" --target quillo_fuzzers

out=build-fuzz-cov/coverage
rm -rf "$out"
mkdir -p "$out"
objects=""
for harness in $harnesses; do
    binary="build-fuzz-cov/tests/fuzz/fuzz_$harness"
    set --
    for dir in "build-fuzz/corpus/$harness" build-fuzz/seeds; do
        [ -d "$dir" ] && set -- "$@" "$dir"
    done
    [ $# -gt 0 ] || continue
    echo "== $harness: replaying $*"
    # Every input once; one that crashes ends the replay, and what ran so far counts.
    LLVM_PROFILE_FILE="$out/$harness-%p.profraw" "$binary" -runs=0 -timeout=120 -rss_limit_mb=4096 "$@" \
        >"$out/$harness.log" 2>&1 || echo "   the replay stopped early (see $out/$harness.log)"
    llvm-profdata merge -sparse "$out/$harness"-*.profraw -o "$out/$harness.profdata"
    llvm-cov export -summary-only -instr-profile="$out/$harness.profdata" "$binary" >"$out/$harness.json"
    objects="$objects -object $binary"
done
llvm-profdata merge -sparse "$out"/*.profdata -o "$out/all.profdata"
first=$(echo "$objects" | awk '{print $2}')
rest=$(echo "$objects" | cut -d' ' -f4-)
# shellcheck disable=SC2086
llvm-cov export -summary-only -instr-profile="$out/all.profdata" "$first" $rest >"$out/all.json"
# shellcheck disable=SC2086
llvm-cov show -format=html -output-dir="$out/html" -instr-profile="$out/all.profdata" "$first" $rest \
    engine-ext app document signing forms services platform >/dev/null 2>&1 || true

python3 - "$out" $harnesses all <<'PY'
import glob
import json
import os
import sys

out, names = sys.argv[1], sys.argv[2:]
layers = {"engine-ext": ["engine-ext"], "Qt layer": ["app", "document", "signing", "forms", "services", "platform"]}
root = os.getcwd()
sources = {layer: {os.path.join(root, path) for folder in folders
                   for path in glob.glob(folder + "/*.c") + glob.glob(folder + "/*.cpp")}
           for layer, folders in layers.items()}
print("%-14s %-11s %22s %16s" % ("harness", "layer", "functions run", "files reached"))
for name in names:
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        continue
    with open(path) as f:
        files = json.load(f)["data"][0]["files"]
    for layer, wanted in sources.items():
        run = total = reached = 0
        for entry in files:
            filename = os.path.realpath(entry["filename"])
            if filename not in wanted:
                continue
            functions = entry["summary"]["functions"]
            run += functions["covered"]
            total += functions["count"]
            reached += functions["covered"] > 0
        print("%-14s %-11s %10d of %-9d %5d of %-5d" % (name, layer, run, total, reached, len(wanted)))
print("(functions: of those in the files each harness links; files: of all the layer's source files)")
PY
