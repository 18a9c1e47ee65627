#!/usr/bin/python3
"""Writes a one-page PDF whose text is set with ligature glyphs, as TeX writes
them: the "ff", "fi" and "fl" glyphs of DejaVu Serif (fonts-dejavu-core) in
an embedded subset, whose ToUnicode map gives each of them its letters ("ff"
as U+0066 U+0066), not the ligature's own code point.

Usage: make_ligatures.py OUTPUT

On the US-letter page, 12-point lines from x 72, baselines from the bottom:
  720  "teaching di<ff>erential equations and linear algebra. More recently,"
  704  "Octave is used for the <fi>rst time in a re<fl>ective class of Ma-"
  688  "chine Learning, an e<ff>ect well known"
  672  "since then."
"""

import re
import sys

import pikepdf
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
LINES = [
    "teaching di\ufb00erential equations and linear algebra. More recently,",
    "Octave is used for the \ufb01rst time in a re\ufb02ective class of Ma-",
    "chine Learning, an e\ufb00ect well known",
    "since then.",
]
LETTERS = {"FB00": "00660066", "FB01": "00660069", "FB02": "0066006C"}


def main():
    path = sys.argv[1]
    pdfmetrics.registerFont(TTFont("DejaVuSerif", FONT))
    page = canvas.Canvas(path, invariant=1)
    page.setFont("DejaVuSerif", 12)
    for line, text in enumerate(LINES):
        page.drawString(72, 720 - 16 * line, text)
    page.save()

    # Each ligature glyph reads as its letters.
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        fonts = pdf.pages[0].Resources.Font
        for name in fonts.keys():
            font = fonts[name]
            if "/ToUnicode" not in font:
                continue
            cmap = font.ToUnicode.read_bytes().decode("latin-1")
            cmap = re.sub(
                r"<(FB0[012])>",
                lambda m: "<%s>" % LETTERS[m.group(1)],
                cmap,
                flags=re.IGNORECASE,
            )
            font.ToUnicode.write(cmap.encode("latin-1"))
        pdf.save(path)


if __name__ == "__main__":
    main()
