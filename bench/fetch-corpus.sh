#!/bin/sh
# Fetches the benchmark corpus, real documents from Debian's documentation
# packages, into bench/corpus/ (never committed). Needs only apt's package lists.
#   octave.pdf      (octave-doc, about 1158 pages)
#   fullrefman.pdf  (r-doc-pdf, about 2415 pages)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
corpus=${1:-$here/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
cd "$work"
apt-get download octave-doc r-doc-pdf
for deb in *.deb; do
    dpkg-deb -x "$deb" extract
done
cp extract/usr/share/doc/octave/octave.pdf "$corpus/"
cp extract/usr/share/R/doc/manual/fullrefman.pdf "$corpus/"
ls -l "$corpus"
