/*
 * Writes a fixture of notes, replies and pop-ups object by object, and flattens the annotations of
 * a PDF into text lines that a test can compare. writeThreadPdf hands raw object text to
 * OutsideTools, while describe runs kScript through PdfCheck and turns its JSON array into a
 * string list. describe passes no password.
 */
#include "notethreads.h"

#include "outsidetools.h"
#include "pdfcheck.h"

#include <QJsonArray>

namespace {

// Annotations are matched by object and generation number, so a reply's target counts as on the
// page only if that very object is in the page's /Annots; equal text is not enough. Page numbers
// start at 0. On the file from writeThreadPdf the first line is "p0 Text reply to the reply >
// first reply", the second reply gets no " +popup" because object 11 is not listed, and the last
// line is "objects: 2 pages, 8 annotations", which includes object 11.
const char kScript[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
lines = []
for i, page in enumerate(pdf.pages):
    annots = list(page.obj.get('/Annots', []))
    listed = {a.objgen: a for a in annots if a.is_indirect}
    def text(o):
        return str(o.get('/Contents', '')) if o.objgen in listed else 'elsewhere'
    for a in annots:
        kind = str(a.get('/Subtype', ''))[1:]
        if kind == 'Popup':
            parent = a.get('/Parent')
            lines.append('p%d Popup of %s' % (i, text(parent) if parent is not None else 'nothing'))
            continue
        line = 'p%d %s %s' % (i, kind, str(a.get('/Contents', '')))
        irt = a.get('/IRT')
        if irt is not None:
            line += ' > ' + text(irt)
        popup = a.get('/Popup')
        if popup is not None and popup.objgen in listed and popup.get('/Parent') is not None \
                and popup.Parent.objgen == a.objgen:
            line += ' +popup'
        lines.append(line)
pages = annotations = 0
for o in pdf.objects:
    if isinstance(o, pikepdf.Dictionary):
        if o.get('/Type') == '/Page':
            pages += 1
        elif o.get('/Subtype') in ('/Text', '/Popup', '/Link', '/Square', '/Widget'):
            annotations += 1
lines.append('objects: %d pages, %d annotations' % (pages, annotations))
print(json.dumps(lines))
)PY";

} // namespace

namespace NoteThreads {

bool writeThreadPdf(const QString &path)
{
    using OutsideTools::pdfStream;
    // Objects are numbered by their position here: 3 and 4 are the pages, 5 to 12 the annotations,
    // 13 and 14 the page contents, 15 the font. Inserting one in the middle shifts the later
    // numbers, and the "n 0 R" references have to follow.
    return OutsideTools::writeRawPdf(path, {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 13 0 R"
        " /Resources << /Font << /Helv 15 0 R >> >> /Annots [9 0 R 5 0 R 6 0 R 7 0 R 8 0 R 10 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 14 0 R"
        " /Resources << /Font << /Helv 15 0 R >> >> /Annots [12 0 R] >>",
        "<< /Type /Annot /Subtype /Text /Rect [200 300 220 320] /Contents (note) /T (Ann)"
        " /M (D:20240501100000Z) /Popup 6 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [60 200 200 300] /Parent 5 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [200 300 220 320] /Contents (first reply) /T (Bob)"
        " /M (D:20240501110000Z) /IRT 5 0 R /Popup 8 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [60 100 200 200] /Parent 7 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [200 300 220 320] /Contents (reply to the reply) /T (Ann)"
        " /M (D:20240501120000Z) /IRT 7 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [200 300 220 320] /Contents (second reply) /T (Cy)"
        " /M (D:20240501130000Z) /IRT 5 0 R /Popup 11 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [60 0 200 100] /Parent 10 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [200 300 220 320] /Contents (stray reply) /T (Di)"
        " /IRT 5 0 R /P 4 0 R >>",
        pdfStream("", "BT /Helv 24 Tf 20 350 Td (N1) Tj ET"),
        pdfStream("", "BT /Helv 24 Tf 20 350 Td (N2) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

QStringList describe(const QString &path)
{
    QStringList lines;
    // A result that is not a JSON array gives an empty list.
    for (const QJsonValue &line : PdfCheck::pikepdf(QString::fromLatin1(kScript), path).toArray())
        lines << line.toString();
    return lines;
}

} // namespace NoteThreads
