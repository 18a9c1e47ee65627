#!/usr/bin/python3
"""Writes a PDF whose page tree is one /Pages node listing every page, as
`qpdf --pages` writes every merge it makes: each page has its own contents,
which print its number, and all share one font.

Usage: make_flat_pdf.py OUTPUT PAGES
"""

import sys


def flat_pdf(pages):
    # Objects: 1 catalog, 2 the one /Pages node, 3 the font, then for each
    # page its dictionary and its contents.
    first_page = 4
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []

    def add(body):
        offsets.append(len(out))
        out.extend(b"%d 0 obj\n" % len(offsets))
        out.extend(body)
        out.extend(b"\nendobj\n")

    add(b"<< /Type /Catalog /Pages 2 0 R >>")
    kids = b" ".join(b"%d 0 R" % (first_page + 2 * i) for i in range(pages))
    add(b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, kids))
    add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for i in range(pages):
        number = first_page + 2 * i
        add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (number + 1))
        text = b"BT /F1 36 Tf 72 700 Td (Page %d) Tj ET" % (i + 1)
        add(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
    xref = len(out)
    out.extend(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
    for offset in offsets:
        out.extend(b"%010d 00000 n \n" % offset)
    out.extend(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref))
    return bytes(out)


def main():
    with open(sys.argv[1], "wb") as out:
        out.write(flat_pdf(int(sys.argv[2])))


if __name__ == "__main__":
    main()
