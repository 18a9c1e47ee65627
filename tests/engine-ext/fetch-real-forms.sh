#!/bin/sh
# Fetches real PDF forms for the widget-reading test: the l3pdffield samples of
# Debian's LaTeX documentation (text fields, radio buttons, check boxes, push
# buttons), about 3 MB taken out of a 50 MB package. They go to $1, by default
# $HOME/.cache/quillo-corpus/forms, where the test looks for them; without them
# that test case is skipped. Needs apt's package lists (apt-get update).
set -eu

target=${1:-$HOME/.cache/quillo-corpus/forms}
package=texlive-latex-recommended-doc
inside=usr/share/doc/texlive-doc/latex/pdfmanagement-testphase

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download "$package"
dpkg-deb --fsys-tarfile "$package"_*.deb | tar -x --wildcards "./$inside/l3pdffield-*.pdf"
mkdir -p "$target"
cp "$inside"/l3pdffield-*.pdf "$target"/
echo "real forms in $target"
