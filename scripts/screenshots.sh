#!/bin/sh
# Draws the states of the program in a virtual X server and writes them as PNGs
# to a folder (default: screenshots/):
#
#   scripts/screenshots.sh [-o folder] [state[:function] ...]
#   scripts/screenshots.sh --list
#
# A state is a group of views with a screenshot test of its own
# (tests/qml/tst_qmlscreens_<state>.cpp; "main" is tests/qml/tst_qmlscreens.cpp);
# state:function draws only the views of one test function, e.g. layout:textsFit.
# With no state given, all are drawn: the home page, a tab whose file is
# still being read, a document tab, the password prompt, the password dialog and a second window; then, on
# real documents, the home page with files and thumbnails, the reader at 100 %
# and fitted to the width, the thumbnail panel, the outline panel of a manual
# with a nested outline (libtasn1's, from Debian's libtasn1-doc), a search hit and the
# search bar saying that nothing was found;
# the merge tab with three files (grid and list) and a document made from
# Chinese clipboard text; the form designer: a field of every kind on a
# page, the property panel of a text field (and the note of a name it refused) and
# of a radio group, and the form tree;
# a real form filled in, a signature picture chosen for a field and the field signed,
# a note's pop-up open over a form's field;
# the page-operation windows (crop, rotate, delete, insert a file or a blank
# page, compress) over that manual, and a tab while its pages are deleted
# and while its compressed copy is written;
# the menu bar with each of its menus open, the preferences window (account
# page, signature page, and without a web service), the about window and the
# print preview of that manual; printing to a file with Ctrl+P: the print
# dialog, the print window while the pages are drawn and the message that
# says where the file went;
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

# Measured with the build up to date: 17 minutes on a shared 8-core machine under
# a load average of 20 to 30 (menus and layout take over 3 minutes each there).
full_run="a full run takes about 17 minutes on a busy 8-core machine"

states() {
    for source in tests/qml/tst_qmlscreens*.cpp; do
        state=${source#tests/qml/tst_qmlscreens}
        state=${state%.cpp}
        state=${state#_}
        echo "${state:-main}"
    done
}
target_of() {
    [ "$1" = main ] && echo qml_tst_qmlscreens || echo "qml_tst_qmlscreens_$1"
}
usage() {
    echo "usage: $0 [-o folder] [state[:function] ...] | --list" >&2
    echo "states: $(states | tr '\n' ' ')" >&2
}

out=screenshots
chosen=
while [ $# -gt 0 ]; do
    case "$1" in
    -o) [ $# -ge 2 ] || { usage; exit 2; }; out=$2; shift 2 ;;
    --list) states; exit 0 ;;
    -h | --help) usage; exit 0 ;;
    -*) usage; exit 2 ;;
    *)
        if states | grep -qx "${1%%:*}"; then
            chosen="$chosen $1"
        elif [ -d "$1" ] || case "$1" in */*) true ;; *) false ;; esac; then
            # A folder, as the script's first argument used to be.
            out=$1
        else
            echo "no such state: ${1%%:*}" >&2
            usage
            exit 2
        fi
        shift ;;
    esac
done
if [ -z "$chosen" ]; then
    chosen=$(states)
    echo "Drawing every state ($(states | wc -l)); $full_run. Name states to draw fewer (--list names them)."
fi
out=$(realpath -m "$out")

targets=quillo-pdf-helper
for state in $chosen; do
    targets="$targets $(target_of "${state%%:*}")"
done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
# shellcheck disable=SC2086
cmake --build build --target $targets >/dev/null

mkdir -p "$out"
manual=/usr/share/doc/libtasn1-doc/libtasn1.pdf
if [ ! -f "$manual" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    if (cd "$work" && apt-get download libtasn1-doc >/dev/null 2>&1 && dpkg-deb -x libtasn1-doc_*.deb x); then
        manual="$work/x/usr/share/doc/libtasn1-doc/libtasn1.pdf"
    fi
fi
started=$(date +%s)
failed=0
for state in $chosen; do
    program="./build/tests/$(target_of "${state%%:*}")"
    function=
    case "$state" in *:*) function=${state#*:} ;; esac
    begun=$(date +%s)
    # shellcheck disable=SC2086
    if ! QUILLO_PDF_HELPER="$PWD/build/quillo-pdf-helper" \
        QUILLO_SCREENSHOT_OUTLINE_PDF="$manual" QUILLO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1600x1100x24" "$program" $function >/dev/null; then
        echo "$state: some checks failed (run $program for the details)" >&2
        failed=1
    fi
    echo "$state: $(($(date +%s) - begun)) s"
done
echo "$(ls "$out"/*.png 2>/dev/null | wc -l) images in $out, in $(($(date +%s) - started)) s"
exit $failed
