#!/usr/bin/python3
"""Writes the seed files the fixtures lack: a form whose fields carry the
built-in format scripts, a signed file (a real detached PKCS#7 over its byte
ranges, from a throwaway certificate), encrypted files (a user password, and
only an owner password), and pairs of files one after the other for the page
harness, which splits its input at the second "%PDF-" header.

Usage: make_seeds.py [--fixed] OUTPUT_FOLDER [PDF ...]
The PDFs given are paired for the page harness and encrypted with qpdf.
--fixed writes only the seeds that come out the same byte for byte on every
run: no signed and no encrypted file (their keys are new each time).
"""

import os
import subprocess
import sys
import tempfile


def pdf(objects, root=1):
    """A classic PDF of numbered objects (object 1 first) with a correct
    cross-reference table."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, xref)
    return bytes(out)


def js(script):
    return b"<< /S /JavaScript /JS (" + script + b") >>"


def form():
    content = b"BT /Helv 12 Tf 20 800 Td (A form) Tj ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 12 0 R]"
        b" /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 13 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 14 0 R"
        b" /Resources << /Font << /Helv 13 0 R >> >>"
        b" /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 10 0 R 11 0 R 9 0 R 12 0 R] >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (amount) /Rect [50 700 250 720] /P 3 0 R"
        b" /V (1234.5) /DA (/Helv 10 Tf 0 0 1 rg) /MK << /BG [1 1 0.8] /BC [0 0 0] >> /TU (Amount)"
        b" /AA << /F " + js(b'AFNumber_Format(2, 0, 0, 0, "\\u20ac", true);') +
        b" /K " + js(b'AFNumber_Keystroke(2, 0, 0, 0, "\\u20ac", true);') + b" >> >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (date) /Rect [50 660 250 680] /P 3 0 R"
        b" /V (2026-12-15) /DA (/Helv 10 Tf 0 g) /MaxLen 20"
        b" /AA << /F " + js(b'AFDate_FormatEx("yyyy-mm-dd");') +
        b" /K " + js(b'AFDate_KeystrokeEx("yyyy-mm-dd");') + b" >> >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (share) /Rect [50 620 250 640] /P 3 0 R"
        b" /V (0.25) /DA (/Helv 10 Tf 0 g) /Ff 4096"
        b" /AA << /F " + js(b"AFPercent_Format(1, 0);") + b" /K " + js(b"AFPercent_Keystroke(1, 0);") +
        b" /C " + js(b'AFSimple_Calculate("SUM", new Array ("amount"));') + b" >> >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [50 580 70 600] /P 3 0 R /V /Off /AS /Off"
        b" /MK << /CA (4) >> /DA (/ZaDb 0 Tf 0 g) >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (city) /Rect [50 540 250 560] /P 3 0 R"
        b" /Opt [(Paris) (Oslo) [(b) (Berlin)]] /V (Oslo) /DA (/Helv 10 Tf 0 g) >>",
        b"<< /FT /Btn /Ff 49152 /T (size) /V /S /Kids [10 0 R 11 0 R] /Opt [(small) (large)] >>",
        b"<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [50 500 70 520] /P 3 0 R /AS /S"
        b" /AP << /N << /S 15 0 R /Off 15 0 R >> >> >>",
        b"<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [80 500 100 520] /P 3 0 R /AS /Off"
        b" /AP << /N << /L 15 0 R /Off 15 0 R >> >> >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Ch /T (colours) /Ff 2097152 /Rect [300 500 450 560] /P 3 0 R"
        b" /Opt [(red) (green) (blue)] /V [(red) (blue)] /I [0 2] /DA (/Helv 10 Tf 0 g) >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
    ]
    return pdf(objects)


def signed(folder):
    """A file with one signed field, signed as a signer signs: the PKCS#7 over
    the bytes around /Contents."""
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-subj", "/CN=Fuzz Signer/O=Quillo", "-days", "3650"],
                   check=True, capture_output=True)
    hex_room = 8192
    content = b"BT /F1 12 Tf 20 800 Td (Signed) Tj ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Annots [4 0 R]"
        b" /Resources << /Font << /F1 7 0 R >> >> >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [50 50 250 120] /P 3 0 R /F 132"
        b" /V 5 0 R >>",
        b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Fuzz Signer)"
        b" /Reason (Approval) /Location (Here) /M (D:20261215120000+08'00')"
        b" /ByteRange [0 0000000000 0000000000 0000000000]"
        b" /Contents <" + b"0" * hex_room + b"> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    data = bytearray(pdf(objects))
    start = data.index(b"/Contents <") + len(b"/Contents ")
    end = start + hex_room + 2
    ranges = b"[0 %010d %010d %010d]" % (start, end, len(data) - end)
    at = data.index(b"/ByteRange [") + len(b"/ByteRange ")
    data[at:at + len(ranges)] = ranges
    signed_bytes = os.path.join(folder, "signed-bytes")
    with open(signed_bytes, "wb") as f:
        f.write(data[:start] + data[end:])
    signature = subprocess.run(["openssl", "cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256",
                                "-signer", cert, "-inkey", key, "-in", signed_bytes],
                               check=True, capture_output=True).stdout
    encoded = signature.hex().encode().ljust(hex_room, b"0")
    data[start + 1:end - 1] = encoded
    return bytes(data)


def main():
    arguments = sys.argv[1:]
    fixed = arguments[:1] == ["--fixed"]
    if fixed:
        arguments = arguments[1:]
    out = arguments[0]
    pdfs = arguments[1:]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "seed-form.pdf"), "wb") as f:
        f.write(form())
    if not fixed:
        with tempfile.TemporaryDirectory() as folder:
            try:
                with open(os.path.join(out, "seed-signed.pdf"), "wb") as f:
                    f.write(signed(folder))
            except (OSError, subprocess.CalledProcessError) as error:
                print("no signed seed:", error, file=sys.stderr)
    sources = [os.path.join(out, "seed-form.pdf"), os.path.join(out, "seed-signed.pdf")] + pdfs
    sources = [path for path in sources if os.path.exists(path) and os.path.getsize(path) < 256 * 1024]
    if not fixed:
        for index, path in enumerate(sources[:4]):
            for kind, arguments in (("user", ["user", "owner"]), ("owner", ["", "owner"])):
                target = os.path.join(out, "seed-encrypted-%s-%d.pdf" % (kind, index))
                subprocess.run(["qpdf", "--encrypt"] + arguments + ["256", "--", path, target],
                               capture_output=True)
    for index, (a, b) in enumerate(zip(sources, sources[1:] + sources[:1])):
        with open(os.path.join(out, "seed-pair-%d.pdf" % index), "wb") as f:
            for path in (a, b):
                with open(path, "rb") as part:
                    f.write(part.read())


if __name__ == "__main__":
    main()
