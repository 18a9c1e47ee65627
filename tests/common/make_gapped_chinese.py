#!/usr/bin/python3
"""Writes a one-page PDF of Chinese beside digits and Latin set apart by a
gap, as XeTeX's CJK packages set them (cnbook.pdf of impatient-cn): no space
glyph, only a quarter em between "1990" and "年". The Chinese characters come
from a Type 3 font of plain squares whose ToUnicode map names them; digits
and Latin are Helvetica.

Usage: make_gapped_chinese.py OUTPUT

On the A4 page, baselines from the bottom, each line from x 72:
  750  "这本书在" gap "1990" gap "年出版的。"
  720  "请见第" gap "200" gap "页和第" gap "14" gap "节。"
  690  "条款29：甲方付款。", no gaps
  660  "使用" gap "PDF" gap "文件。"
"""

import sys

import pikepdf

CJK_SIZE = 14
LATIN_SIZE = 12
GAP = 3.5  # a quarter em of the Chinese
# Helvetica's advances in thousandths of its size.
HELVETICA = {c: 556 for c in "0123456789"}
HELVETICA.update({"P": 667, "D": 722, "F": 611})

# Each line's pieces, and whether a gap sets its Chinese and Latin apart.
LINES = [
    (["这本书在", "1990", "年出版的。"], True),
    (["请见第", "200", "页和第", "14", "节。"], True),
    (["条款", "29", "：甲方付款。"], False),
    (["使用", "PDF", "文件。"], True),
]


def main():
    chinese = []
    for line, _ in LINES:
        for piece in line:
            for ch in piece:
                if ch not in HELVETICA and ch not in chinese:
                    chinese.append(ch)
    codes = {ch: i + 1 for i, ch in enumerate(chinese)}

    pdf = pikepdf.new()
    square = pdf.make_stream(b"1000 0 0 -120 1000 880 d1 60 -120 880 880 re f")
    procs = pikepdf.Dictionary({"/g%d" % codes[ch]: square for ch in chinese})
    cmap = [
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
        "/CMapName /Gapped def /CMapType 2 def",
        "1 begincodespacerange <00> <FF> endcodespacerange",
        "%d beginbfchar" % len(chinese),
    ]
    for ch in chinese:
        cmap.append("<%02X> <%04X>" % (codes[ch], ord(ch)))
    cmap += ["endbfchar", "endcmap CMapName currentdict /CMap defineresource pop end end"]
    han = pikepdf.Dictionary(
        Type=pikepdf.Name.Font,
        Subtype=pikepdf.Name.Type3,
        FontBBox=[0, -120, 1000, 880],
        FontMatrix=[0.001, 0, 0, 0.001, 0, 0],
        CharProcs=procs,
        Encoding=pikepdf.Dictionary(
            Type=pikepdf.Name.Encoding,
            Differences=[1] + [pikepdf.Name("/g%d" % codes[ch]) for ch in chinese],
        ),
        FirstChar=1,
        LastChar=len(chinese),
        Widths=[1000] * len(chinese),
        ToUnicode=pdf.make_stream("\n".join(cmap).encode("ascii")),
        Resources=pikepdf.Dictionary(),
    )
    helvetica = pikepdf.Dictionary(
        Type=pikepdf.Name.Font,
        Subtype=pikepdf.Name.Type1,
        BaseFont=pikepdf.Name.Helvetica,
        Encoding=pikepdf.Name.WinAnsiEncoding,
    )

    content = []
    for number, (line, gapped) in enumerate(LINES):
        x = 72.0
        y = 750 - 30 * number
        for index, piece in enumerate(line):
            if gapped and index > 0 and (piece[0] in HELVETICA) != (line[index - 1][-1] in HELVETICA):
                x += GAP
            if piece[0] in HELVETICA:
                content.append("BT /L %d Tf 1 0 0 1 %.3f %d Tm (%s) Tj ET" % (LATIN_SIZE, x, y, piece))
                x += sum(HELVETICA[c] for c in piece) * LATIN_SIZE / 1000
            else:
                text = "".join("%02X" % codes[c] for c in piece)
                content.append("BT /H %d Tf 1 0 0 1 %.3f %d Tm <%s> Tj ET" % (CJK_SIZE, x, y, text))
                x += CJK_SIZE * len(piece)
    page = pikepdf.Page(
        pikepdf.Dictionary(
            Type=pikepdf.Name.Page,
            MediaBox=[0, 0, 595.2756, 841.8898],
            Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(H=han, L=helvetica)),
            Contents=pdf.make_stream("\n".join(content).encode("ascii")),
        )
    )
    pdf.pages.append(page)
    pdf.save(sys.argv[1])


if __name__ == "__main__":
    main()
