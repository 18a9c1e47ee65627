#!/bin/sh
# Builds Quillo and opens the given PDF files (the sample document by default).
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
[ $# -gt 0 ] || set -- samples/sample.pdf
exec ./build/Quillo "$@"
