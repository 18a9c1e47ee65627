#!/bin/sh
# Draws the main states of the program in a virtual X server and writes them as
# PNGs to the folder given (default: screenshots/): the home page, a document
# tab, the password prompt, the password dialog and a second window; then, on
# real documents, the home page with files and thumbnails, the reader at 100 %
# and fitted to the width, the thumbnail panel, the outline panel of a manual
# with a nested outline (libtasn1's, from Debian's libtasn1-doc) and a search hit;
# the merge tab with three files (grid and list) and a document made from
# Chinese clipboard text; the form designer: a field of every kind on a
# page, the property panel of a text field and of a radio group, and the form tree;
# a real form filled in, a signature picture chosen for a field and the field signed;
# the page-operation windows (crop, rotate, delete, insert a file or a blank
# page, compress) over that manual;
# the menu bar with each of its menus open, the preferences window (account
# page, signature page, and without a web service), the about window and the
# print preview of that manual;

# the web-service views against a loopback fake service: the sign-in window
# (configured and not), the template manager and chooser with the service's
# templates, the signature editor (typed and uploaded) and the update dialog;
# and the reader as users meet it: twelve tabs open, the window on a 1366 x 768
# screen, a page of text at 100 % beside pdftoppm's drawing of the same region,
# the open dialog, and the save-as dialog with a name typed into it; the editing views: the annotation bar with its colours,
# the annotation list filtered by author, a text box typed into beside the text
# options, and a signature picture placed on a page; the signature-template
# chooser over a tab, a template placed, and the chooser of a signature field;
# the marks and handles of annotations on a page, an annotation's context menu,
# the tools' cursors, the outline of a form field being placed, and the
# annotation list beside the page and hidden behind its strip.
set -eu
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-screenshots}")
./scripts/build.sh >/dev/null
mkdir -p "$out"
manual=/usr/share/doc/libtasn1-doc/libtasn1.pdf
if [ ! -f "$manual" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    if (cd "$work" && apt-get download libtasn1-doc >/dev/null 2>&1 && dpkg-deb -x libtasn1-doc_*.deb x); then
        manual="$work/x/usr/share/doc/libtasn1-doc/libtasn1.pdf"
    fi
fi
# Each area's views have their own screenshot test, build/tests/qml_tst_qmlscreens*.
for shots in ./build/tests/qml_tst_qmlscreens*; do
    [ -f "$shots" ] && [ -x "$shots" ] || continue
    QUILLO_PDF_HELPER="$PWD/build/quillo-pdf-helper" \
    QUILLO_SCREENSHOT_OUTLINE_PDF="$manual" QUILLO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1600x1100x24" "$shots" >/dev/null
done
ls "$out"/*.png
