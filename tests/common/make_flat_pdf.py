#!/usr/bin/python3
"""Writes a PDF whose page tree is one /Pages node listing every page, as
`qpdf --pages` writes every merge it makes: each page has its own contents,
which print its number, and all share one font.

Usage: make_flat_pdf.py OUTPUT PAGES
       make_flat_pdf.py --one-page-listed OUTPUT PAGES
The second form lists one page PAGES times under a /Count that claims more:
the tree is rebuilt into PAGES pages, every one of them the same page, whose
contents (a few kilobytes of the file) take seconds to draw and inflate to
some 11 MB.
"""

import sys
import zlib


def pdf_file(bodies):
    """The bytes of a PDF holding bodies as objects 1, 2, ... in order,
    object 1 the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(bodies, start=1):
        offsets.append(len(out))
        out.extend(b"%d 0 obj\n" % number + body + b"\nendobj\n")
    xref = len(out)
    out.extend(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
    for offset in offsets:
        out.extend(b"%010d 00000 n \n" % offset)
    out.extend(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref))
    return bytes(out)


def flat_pdf(pages):
    # Objects: 1 catalog, 2 the one /Pages node, 3 the font, then for each
    # page its dictionary and its contents.
    first_page = 4
    kids = b" ".join(b"%d 0 R" % (first_page + 2 * i) for i in range(pages))
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, kids),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    for i in range(pages):
        number = first_page + 2 * i
        bodies.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                      b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (number + 1))
        text = b"BT /F1 36 Tf 72 700 Td (Page %d) Tj ET" % (i + 1)
        bodies.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
    return pdf_file(bodies)


def one_page_listed(pages):
    ops = b"0 0 1 rg 10 10 500 700 re f\n" * 4000 + b"q 1 0 0 1 0 0 cm Q\n" * 600000
    data = zlib.compress(ops, 9)
    return pdf_file([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join([b"3 0 R"] * pages), pages + 45),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
    ])


def main():
    if sys.argv[1] == "--one-page-listed":
        data = one_page_listed(int(sys.argv[3]))
        path = sys.argv[2]
    else:
        data = flat_pdf(int(sys.argv[2]))
        path = sys.argv[1]
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
