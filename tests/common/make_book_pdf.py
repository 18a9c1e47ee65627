#!/usr/bin/python3
"""Writes a PDF shaped like a typeset manual of a few megabytes: pages of
running text in two fonts, a small picture on every page, a page tree of
nodes of ten kids each, an outline with an entry every ten pages and a note
every fifty pages. The words and pictures come from a fixed seed, so the
same arguments give the same file.

Usage: make_book_pdf.py OUTPUT PAGES
"""

import random
import sys
import zlib

from make_flat_pdf import pdf_file

WORDS = ("the of and to in is that for it as with was on be by this are or "
         "plot data file set axis range style line label title function "
         "command option value point graph terminal output default").split()


class Objects:
    """Object bodies numbered from 1 in the order they are added; a body can
    be set after its number was handed out."""

    def __init__(self):
        self.bodies = []

    def reserve(self):
        self.bodies.append(None)
        return len(self.bodies)

    def add(self, body):
        self.bodies.append(body)
        return len(self.bodies)

    def set(self, number, body):
        self.bodies[number - 1] = body


def stream(dictionary, data):
    packed = zlib.compress(data, 6)
    return (b"<< %s /Filter /FlateDecode /Length %d >>\nstream\n" % (dictionary, len(packed))
            + packed + b"\nendstream")


def page_text(rng, number):
    lines = [b"BT /F2 18 Tf 72 740 Td (Chapter %d, page %d) Tj ET" % (number // 10 + 1, number + 1),
             b"BT /F1 10 Tf 72 712 Td 12 TL"]
    for _ in range(52):
        words = " ".join(rng.choice(WORDS) for _ in range(14))
        lines.append(b"(%s) '" % words.encode())
    lines.append(b"ET")
    lines.append(b"q 64 0 0 64 476 40 cm /Im1 Do Q")
    return b"\n".join(lines)


def book_pdf(pages):
    rng = random.Random(pages)
    objects = Objects()
    catalog = objects.reserve()
    root = objects.reserve()
    outlines = objects.reserve()
    regular = objects.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>")
    bold = objects.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>")

    # Ten pages a node, ten nodes a node above, up to one root.
    leaves = []
    for number in range(pages):
        picture = objects.add(stream(b"/Type /XObject /Subtype /Image /Width 48 /Height 48 "
                                     b"/ColorSpace /DeviceRGB /BitsPerComponent 8",
                                     rng.randbytes(48 * 48 * 3)))
        contents = objects.add(stream(b"", page_text(rng, number)))
        page = objects.reserve()
        annots = b""
        if number % 50 == 0:
            note = objects.add(b"<< /Type /Annot /Subtype /Text /Rect [40 760 60 780] "
                               b"/Contents (Note on page %d) /P %d 0 R >>" % (number + 1, page))
            annots = b" /Annots [%d 0 R]" % note
        leaves.append((page, b"/Type /Page /MediaBox [0 0 612 792] /Contents %d 0 R "
                             b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> /XObject << /Im1 %d 0 R >> >>%s"
                             % (contents, regular, bold, picture, annots), 1))
    level = leaves
    while len(level) > 10:
        upper = []
        for start in range(0, len(level), 10):
            group = level[start:start + 10]
            node = objects.reserve()
            for number, body, count in group:
                objects.set(number, b"<< %s /Parent %d 0 R >>" % (body, node))
            kids = b" ".join(b"%d 0 R" % number for number, _, _ in group)
            upper.append((node, b"/Type /Pages /Kids [%s] /Count %d" % (kids, sum(c for _, _, c in group)),
                          sum(c for _, _, c in group)))
        level = upper
    for number, body, count in level:
        objects.set(number, b"<< %s /Parent %d 0 R >>" % (body, root))
    objects.set(root, b"<< /Type /Pages /Kids [%s] /Count %d >>"
                % (b" ".join(b"%d 0 R" % n for n, _, _ in level), pages))

    entries = list(range(0, pages, 10))
    first_entry = len(objects.bodies) + 1
    page_objects = [number for number, _, _ in leaves]
    for i, page in enumerate(entries):
        links = b""
        if i > 0:
            links += b" /Prev %d 0 R" % (first_entry + i - 1)
        if i + 1 < len(entries):
            links += b" /Next %d 0 R" % (first_entry + i + 1)
        objects.add(b"<< /Title (Chapter %d) /Parent %d 0 R /Dest [%d 0 R /Fit]%s >>"
                    % (i + 1, outlines, page_objects[page], links))
    objects.set(outlines, b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>"
                % (first_entry, first_entry + len(entries) - 1, len(entries)))
    objects.set(catalog, b"<< /Type /Catalog /Pages %d 0 R /Outlines %d 0 R >>" % (root, outlines))
    return pdf_file(objects.bodies)


def main():
    with open(sys.argv[1], "wb") as out:
        out.write(book_pdf(int(sys.argv[2])))


if __name__ == "__main__":
    main()
