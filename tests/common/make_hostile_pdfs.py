#!/usr/bin/python3
"""Writes crafted PDF files that a reader must survive: each one aims at one way
a file from a stranger can crash a program, freeze it or exhaust its memory.

Usage: make_hostile_pdfs.py OUTPUT_FOLDER
Prints the names written, one a line. Special files (a FIFO, a link to a device)
are made by the tests themselves.
"""

import os
import struct
import sys
import zlib


def pdf(objects, root=1, trailer_extra=b"", xref_shift=0, size_extra=0):
    """A classic PDF of numbered objects (bytes bodies, object 1 first) with a
    correct cross-reference table, unless xref_shift moves its offsets."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % (offset + xref_shift)
    out += b"trailer\n<< /Size %d /Root %d 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1 + size_extra, root, trailer_extra, xref)
    return bytes(out)


def pdf_compressed(objects, packed_from):
    """Like pdf(), with objects from number packed_from on in one compressed
    object stream and a cross-reference stream: a small file of many objects."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    entries = [(0, 0, 65535)]
    for number, body in enumerate(objects[:packed_from - 1], start=1):
        entries.append((1, len(out), 0))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    packed = objects[packed_from - 1:]
    container = len(objects) + 1
    header = bytearray()
    bodies = bytearray()
    for index, body in enumerate(packed):
        header += b"%d %d " % (packed_from + index, len(bodies))
        bodies += body + b" "
        entries.append((2, container, index))
    data = zlib.compress(bytes(header) + bytes(bodies), 1)
    entries.append((1, len(out), 0))
    out += b"%d 0 obj\n" % container + stream(
        b"/Type /ObjStm /N %d /First %d /Filter /FlateDecode" % (len(packed), len(header)), data) + b"\nendobj\n"
    xref_number = container + 1
    entries.append((1, len(out), 0))
    table = b"".join(struct.pack(">BII", kind, a, b) for kind, a, b in entries)
    xref = len(out)
    out += b"%d 0 obj\n" % xref_number + stream(
        b"/Type /XRef /Size %d /W [1 4 4] /Root 1 0 R /Filter /FlateDecode" % (xref_number + 1),
        zlib.compress(table, 9)) + b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def stream(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n" % (dictionary, len(data)) + data + b"\nendstream"


def page_with(content, resources=b"<< >>", box=b"[0 0 200 200]", extra=b""):
    """Catalog, pages, one page, its contents: objects 1 to 4."""
    return [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox %s /Resources %s /Contents 4 0 R %s>>" % (box, resources, extra),
        stream(b"", content),
    ]


def deep_outline(levels=400000):
    # Every item's /First is the next item: one chain as deep as there are items.
    objects = page_with(b"BT /F1 12 Tf 20 100 Td (deep outline) Tj ET")
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>"
    first = len(objects) + 2
    objects.append(b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count 1 >>" % (first, first))
    for i in range(levels):
        number = first + i
        parent = number - 1
        down = b"/First %d 0 R/Count 1" % (number + 1) if i + 1 < levels else b""
        objects.append(b"<</Parent %d 0 R %s/Dest[3 0 R/Fit]>>" % (parent, down))
    return pdf_compressed(objects, first)


def huge_count():
    # Two billion pages claimed, one there.
    objects = page_with(b"BT /F1 12 Tf 20 100 Td (one page) Tj ET")
    objects[1] = b"<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>"
    return pdf(objects)


def kids_loop():
    # A large count and a /Kids array that contains the tree itself.
    objects = page_with(b"BT /F1 12 Tf 20 100 Td (loop) Tj ET")
    objects[1] = b"<< /Type /Pages /Kids [3 0 R 2 0 R 5 0 R] /Count 1000000000 >>"
    objects.append(b"<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 500000000 >>")
    return pdf(objects)


def page_tree_doubling(levels=40):
    # Each node lists the next one twice: 2^40 pages from a few dozen objects,
    # none of them a loop.
    objects = page_with(b"BT /F1 12 Tf 20 100 Td (doubling) Tj ET")
    first = len(objects) + 1
    objects[1] = b"<< /Type /Pages /Kids [%d 0 R %d 0 R] /Count 2000000000 >>" % (first, first)
    for i in range(levels):
        number = first + i
        kid = number + 1 if i + 1 < levels else 3
        objects.append(b"<< /Type /Pages /Kids [%d 0 R %d 0 R] /Count 1000000000 >>" % (kid, kid))
    return pdf(objects)


def outline_at_depth_limit():
    return deep_outline(100)


def outline_past_depth_limit():
    return deep_outline(101)


def huge_page():
    # 5000 x 5000 inches.
    return pdf(page_with(b"0 0 1 rg 0 0 360000 360000 re f", box=b"[0 0 360000 360000]"))


def huge_user_unit():
    return pdf(page_with(b"1 0 0 rg 0 0 14400 14400 re f", box=b"[0 0 14400 14400]", extra=b"/UserUnit 75000 "))


def unrenderable_page():
    # Page 2 inherits through a /Parent that is its own parent: it is counted,
    # but every attempt to load it fails.
    objects = page_with(b"BT /F1 12 Tf 20 100 Td (page one) Tj ET")
    objects[1] = b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"
    objects.append(b"<< /Type /Page /Parent 6 0 R /Contents 4 0 R >>")
    objects.append(b"<< /Type /Pages /Parent 6 0 R >>")
    return pdf(objects)


def _deflated(pattern, total):
    compressor = zlib.compressobj(1)
    chunk = pattern * ((1 << 20) // len(pattern))
    parts = [compressor.compress(chunk) for _ in range(total // len(chunk))]
    parts.append(compressor.flush())
    return b"".join(parts)


def compression_bomb():
    # A page whose contents inflate twice to 1.5 GiB from a few KB. Readers that
    # decode a content stream whole before parsing it (as Qt PDF does) take all
    # of that; the engine gives up on the unknown operators at once.
    contents = zlib.compress(_deflated(b"@ ", 3 << 29), 9)
    objects = page_with(b"")
    objects[3] = stream(b"/Filter [/FlateDecode /FlateDecode]", contents)
    return pdf(objects)


def unrenderable_tall_page():
    # A page two letters tall whose contents inflate to 256 MiB, more than a
    # page may hold: it is laid out like any page and never drawn.
    contents = zlib.compress(_deflated(b"@ ", 1 << 28), 9)
    objects = page_with(b"", box=b"[0 0 612 1584]")
    objects[3] = stream(b"/Filter [/FlateDecode /FlateDecode]", contents)
    return pdf(objects)


def deep_arrays(levels=100000):
    # A content stream and a page attribute nested far deeper than any real file.
    nested = b"[" * levels + b"]" * levels
    objects = page_with(nested + b" TJ 0 0 1 rg 10 10 50 50 re f")
    objects[2] = objects[2].replace(b"/Contents", b"/Deep " + nested + b" /Contents")
    return pdf(objects)


def _jpeg_header(width, height):
    # SOI, a baseline frame header with the claimed size, and nothing after it.
    sof = struct.pack(">HBHHB", 11, 8, height, width, 1) + bytes([1, 0x11, 0])
    return b"\xff\xd8" + b"\xff\xc0" + sof + b"\xff\xd9"


def _jbig2_page(width, height):
    # An embedded stream's page information segment with an absurd size.
    data = struct.pack(">IIII", width, height, 0, 0) + bytes([0]) + struct.pack(">H", 0)
    return struct.pack(">IBBI", 0, 48, 0, 1) + struct.pack(">I", len(data))[0:4] + data


def _jpx_header(width, height):
    # A raw codestream: SOC and SIZ with the claimed size.
    siz = struct.pack(">HHIIIIIIIIH", 41, 0, width, height, 0, 0, width, height, 0, 0, 1) + bytes([7, 1, 1])
    return b"\xff\x4f\xff\x51" + siz + b"\xff\xd9"


IMAGE_FILTERS = {
    "dct": (b"/Filter /DCTDecode /ColorSpace /DeviceGray /BitsPerComponent 8", _jpeg_header(65000, 65000)),
    "jpx": (b"/Filter /JPXDecode", _jpx_header(2000000000, 2000000000)),
    "jbig2": (b"/Filter /JBIG2Decode /ColorSpace /DeviceGray /BitsPerComponent 1", _jbig2_page(1000000000, 1000000000)),
    "ccitt": (b"/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 1000000000 /Rows 1000000000 >> "
              b"/ColorSpace /DeviceGray /BitsPerComponent 1", b"\x00" * 64),
    "flate": (b"/Filter /FlateDecode /ColorSpace /DeviceRGB /BitsPerComponent 8", zlib.compress(bytes(4096))),
    "runlength": (b"/Filter /RunLengthDecode /ColorSpace /DeviceRGB /BitsPerComponent 8", b"\x81\x00" * 64 + b"\x80"),
    "raw": (b"/ColorSpace /DeviceRGB /BitsPerComponent 16", bytes(256)),
}


def absurd_image(kind):
    dictionary, data = IMAGE_FILTERS[kind]
    # The filter's own header may claim one size; the dictionary claims another.
    image = stream(b"/Type /XObject /Subtype /Image /Width 60000 /Height 60000 " + dictionary, data)
    objects = page_with(b"q 200 0 0 200 0 0 cm /Im Do Q", resources=b"<< /XObject << /Im 5 0 R >> >>")
    objects.append(image)
    return pdf(objects)


def xref_past_end():
    # Every offset, and startxref itself, points far beyond the end of the file.
    data = pdf(page_with(b"BT /F1 12 Tf 20 100 Td (xref) Tj ET"), xref_shift=1 << 30, size_extra=1000000000)
    return data.replace(b"startxref\n", b"startxref\n9999999").rstrip(b"\n") + b"\n"


def huge_signature_field():
    # One signature field, filled in but holding no real signature, whose
    # widget is 250,000 pt wide while its appearance stream is 10 by 10 pt:
    # drawn at its size, its picture alone takes half a gigabyte.
    objects = page_with(b"BT /F1 12 Tf 20 100 Td (a wide field) Tj ET", extra=b"/Annots [6 0 R] ")
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> >>"
    objects.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", b"0 0 1 rg 0 0 10 10 re f"))
    objects.append(b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Wide) /F 4 /P 3 0 R"
                   b" /Rect [0 0 250000 50] /AP << /N 5 0 R >> /V 7 0 R >>")
    objects.append(b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached"
                   b" /ByteRange [0 0 0 0] /Contents <00> >>")
    return pdf(objects)


_DRAWING = b"/Type /XObject /Subtype /Form /BBox [0 0 160 40]"
_HELVETICA = b"<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"


def _annotated_page(drawing, on_field):
    # Page 1 says "page text"; a stamp and a text field draw from their
    # appearance streams: one says "kept drawing", the other is `drawing`.
    kept = stream(_DRAWING + b" /Resources " + _HELVETICA, b"BT /F1 12 Tf 10 15 Td (kept drawing) Tj ET")
    objects = page_with(b"BT /F1 12 Tf 20 170 Td (page text) Tj ET", resources=_HELVETICA,
                        extra=b"/Annots [5 0 R 7 0 R] ")
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>"
    objects.append(b"<< /Type /Annot /Subtype /Stamp /F 4 /P 3 0 R /Rect [20 20 180 60] /AP << /N 6 0 R >> >>")
    objects.append(drawing if not on_field else kept)
    objects.append(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /F 4 /P 3 0 R /Rect [20 80 180 120]"
                   b" /AP << /N 8 0 R >> >>")
    objects.append(kept if not on_field else drawing)
    return pdf(objects)


def field_drawing_fax():
    # A field's drawing that is a fax stream a billion columns wide: its
    # decoder alone asks for two rows of 125 MB before it gives a byte.
    return _annotated_page(stream(_DRAWING + b" /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 1000000000 >>",
                                  b"\x00" * 64), True)


def field_drawing_predictor():
    # A field's drawing whose predictor rows are 200 million columns wide.
    return _annotated_page(stream(_DRAWING + b" /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 200000000 >>",
                                  zlib.compress(bytes(4096))), True)


def field_drawing_broken():
    # A field's drawing whose hexadecimal data breaks off in bad digits.
    return _annotated_page(stream(_DRAWING + b" /Filter /ASCIIHexDecode", b"42 54 0a zz 45 54>"), True)


def note_drawing_bomb():
    # A stamp whose drawing inflates twice to 256 MiB from a few KB.
    return _annotated_page(stream(_DRAWING + b" /Filter [/FlateDecode /FlateDecode]",
                                  zlib.compress(_deflated(b"q Q ", 1 << 28), 9)), False)


def files():
    yield "deep-outline.pdf", deep_outline()
    yield "huge-count.pdf", huge_count()
    yield "kids-loop.pdf", kids_loop()
    yield "page-tree-doubling.pdf", page_tree_doubling()
    yield "huge-page.pdf", huge_page()
    yield "huge-userunit.pdf", huge_user_unit()
    yield "unrenderable-page.pdf", unrenderable_page()
    yield "compression-bomb.pdf", compression_bomb()
    yield "deep-arrays.pdf", deep_arrays()
    for kind in IMAGE_FILTERS:
        yield "image-%s.pdf" % kind, absurd_image(kind)
    yield "xref-past-end.pdf", xref_past_end()
    yield "huge-signature-field.pdf", huge_signature_field()
    yield "field-drawing-fax.pdf", field_drawing_fax()
    yield "field-drawing-predictor.pdf", field_drawing_predictor()
    yield "note-drawing-bomb.pdf", note_drawing_bomb()
    yield "field-drawing-broken.pdf", field_drawing_broken()


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in files():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print(name)


if __name__ == "__main__":
    main()
