/*
 * Builds a four-page form whose second page is tied to the rest through fields, links, the catalog
 * and notes, and reports what a later file still holds of it. make assembles numbered raw objects
 * and writes them through OutsideTools; makeSigned writes the same form with a signature field
 * into a folder and signs it. read runs the script kRead on a finished file and returns its JSON,
 * where pages are counted from 0.
 */
#include "pageleftovers.h"

#include "outsidetools.h"
#include "pdfcheck.h"
#include "pyhelpers.h"
#include "signedfixture.h"

#include <QDir>
#include <QList>

namespace PageLeftovers {

namespace {

// The compiler joins the adjacent literals, and QUILLO_PY_INHERITED supplies the inherited() that
// walk calls. walk descends while the first kid has no /Subtype; kids that have one are the
// field's widgets. Widgets are located by the /Annots listing them, not by /P, so nop_p2 is found
// too. On a fresh file from make, "radio" reads ["/b2", [1, 2]], "shared" ["both", [1, 3]], and
// links is [1, 1, 1], the third being the go_p2 button. The qdf search sees into compressed
// streams; the raw one reads the bytes as they lie in the file.
const char kRead[] = R"PY(
import json, subprocess, sys, pikepdf
path = sys.argv[1]
pdf = pikepdf.open(path)
pages = {p.objgen: i for i, p in enumerate(pdf.pages)}
def page_of(obj):
    if obj is None or not isinstance(obj, pikepdf.Dictionary):
        return None
    return pages.get(obj.objgen, -1)
)PY" QUILLO_PY_INHERITED R"PY(
def name_of(node):
    parts = []
    for _ in range(32):
        if node is None:
            break
        if '/T' in node:
            parts.insert(0, str(node.T))
        node = node.get('/Parent')
    return '.'.join(parts)
annot_page = {}
for i, p in enumerate(pdf.pages):
    for a in p.obj.get('/Annots', []):
        annot_page[a.objgen] = i
fields = {}
def walk(node, depth):
    if depth > 32:
        return
    kids = node.get('/Kids')
    if kids is not None and len(kids) > 0 and '/Subtype' not in kids[0]:
        for k in kids:
            walk(k, depth + 1)
        return
    widgets = list(kids) if kids is not None else [node]
    value = inherited(node, '/V')
    where = [annot_page.get(w.objgen, -1) for w in widgets]
    if isinstance(value, pikepdf.Dictionary):
        value = 'signature'
    fields[name_of(node)] = [str(value) if value is not None else None, where]
form = pdf.Root.get('/AcroForm')
if form is not None:
    for f in form.get('/Fields', []):
        walk(f, 0)
def target(d):
    if isinstance(d, pikepdf.Dictionary) and d.get('/S') == '/GoTo':
        d = d.get('/D')
    if isinstance(d, pikepdf.Array) and len(d) > 0:
        p = page_of(d[0])
        return -1 if p is None else p
    return None
links = []
for p in pdf.pages:
    for a in p.obj.get('/Annots', []):
        for key in ('/Dest', '/A'):
            t = target(a.get(key))
            if t is not None:
                links.append(t)
dests = sorted(str(k)[1:] for k in pdf.Root.get('/Dests', pikepdf.Dictionary()).keys())
co = [name_of(f) for f in form.get('/CO', [])] if form is not None else []
stray = sum(1 for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and o.get('/Type') == '/Page'
            and o.objgen not in pages)
qdf = subprocess.run(['qpdf', '--qdf', '--object-streams=disable', path, '-'], capture_output=True).stdout
raw = open(path, 'rb').read()
words = ['PAGE 2', 'ROT', 'secret', 'hidden']
print(json.dumps({'pages': len(pdf.pages), 'fields': fields, 'co': co, 'dests': dests,
                  'openAction': target(pdf.Root.get('/OpenAction')), 'links': links, 'strayPages': stray,
                  'qdf': [w for w in words if w.encode() in qdf], 'raw': [w for w in words if w.encode() in raw]}))
)PY";

// parent and contents are object numbers, and annots is a ready list of references. The resources
// name object 3, so the font has to stay at that number.
QByteArray page(int parent, int contents, const QByteArray &annots)
{
    return "<< /Type /Page /Parent " + QByteArray::number(parent) + " 0 R /MediaBox [0 0 300 400] /Contents "
        + QByteArray::number(contents) + " 0 R /Resources << /Font << /Helv 3 0 R >> >> /StructParents 0"
        + " /Annots [" + annots + "] >>";
}

QByteArray text(const QByteArray &name, const QByteArray &value, const QByteArray &rect, const QByteArray &page)
{
    QByteArray field = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name + ") /V (" + value + ") /Rect [" + rect
        + "] /F 4 /DA (/Helv 12 Tf 0 g)";
    // page is the number of the page object, not of the page: "5" means page 2. Left empty, the
    // widget gets no /P, and just the page's /Annots ties it to a page.
    if (!page.isEmpty())
        field += " /P " + page + " 0 R";
    return field + " >>";
}

} // namespace

bool make(const QString &path, bool signatureField)
{
    // %1 is the name of the button's on state, filled in per button as Yes, b2 or b3. It has to
    // equal the name that /AS and /V use, or the button would have no appearance for that state.
    // QByteArray(yes) makes a copy because replace() changes the array it is called on.
    const QByteArray yes = "/AP << /N << /%1 14 0 R /Off 15 0 R >> >>";
    // A position in this list is an object number, and the references are written out by hand.
    // signatureField only adds references to object 32, which comes last, so numbers 1 to 31 stay
    // the same in both variants.
    QList<QByteArray> objects = {
        // 1: the catalog
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [12 0 R 13 0 R 16 0 R 19 0 R 22 0 R 23 0 R 29 0 R 31 0 R"
            + QByteArray(signatureField ? " 32 0 R" : "")
            + "] /CO [12 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>"
              " /Dests << /second [5 0 R /Fit] /third [6 0 R /Fit] >> /OpenAction [5 0 R /Fit]"
              " /StructTreeRoot << /Type /StructTreeRoot /K [<< /Type /StructElem /S /P /Pg 4 0 R /K 0 >>"
              " << /Type /StructElem /S /P /Pg 5 0 R /K 0 >>] >> >>",
        "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 7 0 R] /Count 4 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        page(2, 8, "22 0 R 27 0 R" + QByteArray(signatureField ? " 32 0 R" : "")),
        page(2, 9, "12 0 R 13 0 R 17 0 R 20 0 R 23 0 R 24 0 R 25 0 R 26 0 R"),
        page(2, 10, "18 0 R 28 0 R 29 0 R 31 0 R"),
        page(2, 11, "21 0 R"),
    };
    // k is the number shown on the page, and object k + 7 holds it: page 2, which is object 5,
    // points at 9.
    for (int k = 1; k <= 4; ++k) // 8 .. 11
        objects << OutsideTools::pdfStream("", "BT /Helv 24 Tf 20 350 Td (PAGE " + QByteArray::number(k) + ") Tj ET");
    // The radio group 16 and the field 19 have one widget on page 2 and one on another page, so
    // taking out page 2 should cost them a widget but not the whole field.
    objects << text("txt_p2", "ROT", "20 300 200 330", "5") // 12
            << "<< /Type /Annot /Subtype /Widget /FT /Btn /T (chk_p2) /V /Yes /AS /Yes /Rect [20 260 40 280] /F 4 /P 5 0 R "
                   + QByteArray(yes).replace("%1", "Yes") + " >>" // 13
            << OutsideTools::pdfStream("/BBox [0 0 20 20]", "0 0 1 rg 2 2 16 16 re f") // 14
            << OutsideTools::pdfStream("/BBox [0 0 20 20]", "") // 15
            << "<< /FT /Btn /Ff 49152 /T (radio) /V /b2 /Kids [17 0 R 18 0 R] >>" // 16
            << "<< /Type /Annot /Subtype /Widget /Parent 16 0 R /AS /b2 /Rect [20 220 40 240] /F 4 /P 5 0 R "
                   + QByteArray(yes).replace("%1", "b2") + " >>" // 17
            << "<< /Type /Annot /Subtype /Widget /Parent 16 0 R /AS /Off /Rect [20 220 40 240] /F 4 /P 6 0 R "
                   + QByteArray(yes).replace("%1", "b3") + " >>" // 18
            << "<< /FT /Tx /T (shared) /V (both) /Kids [20 0 R 21 0 R] >>" // 19
            << "<< /Type /Annot /Subtype /Widget /Parent 19 0 R /Rect [20 180 200 210] /F 4 /P 5 0 R"
               " /DA (/Helv 12 Tf 0 g) >>" // 20
            << "<< /Type /Annot /Subtype /Widget /Parent 19 0 R /Rect [20 180 200 210] /F 4 /P 7 0 R"
               " /DA (/Helv 12 Tf 0 g) >>" // 21
            << text("txt_p1", "one", "20 300 200 330", "4") // 22
            << text("nop_p2", "hidden", "20 140 200 170", "") // 23
            << "<< /Type /Annot /Subtype /Text /Rect [220 300 240 320] /Contents (secret note) /P 5 0 R /Popup 25 0 R"
               " /NM (note) >>" // 24
            << "<< /Type /Annot /Subtype /Popup /Rect [220 200 290 300] /Parent 24 0 R /P 5 0 R >>" // 25
            << "<< /Type /Annot /Subtype /Text /Rect [220 300 240 320] /Contents (secret reply) /IRT 24 0 R"
               " /P 5 0 R >>" // 26
            << "<< /Type /Annot /Subtype /Link /Rect [20 20 120 40] /Border [0 0 0] /Dest [5 0 R /Fit] /P 4 0 R >>" // 27
            << "<< /Type /Annot /Subtype /Link /Rect [20 20 120 40] /Border [0 0 0]"
               " /A << /S /GoTo /D [5 0 R /XYZ 0 400 0] >> >>" // 28
            << text("txt_p3", "three", "20 300 200 330", "6") // 29
            << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>" // 30, unused
            << "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (go_p2) /Rect [20 60 120 80] /F 4 /P 6 0 R"
               " /A << /S /GoTo /D [5 0 R /Fit] >> /AA << /D << /S /GoTo /D [5 0 R /Fit] >> >> >>"; // 31
    if (signatureField)
        objects << "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig_p1) /Rect [150 20 290 80] /F 4 /P 4 0 R >>"; // 32
    return OutsideTools::writeRawPdf(path, objects);
}

bool makeSigned(const QString &folder, const QString &path, QString *error)
{
    const QString unsignedPath = QDir(folder).filePath(QStringLiteral("unsigned.pdf"));
    // error must not be null, since a failure here is written straight through it.
    if (!make(unsignedPath, true)) {
        *error = QStringLiteral("the form could not be written");
        return false;
    }
    // sig_p1, the last object of the file.
    return SignedFixture::signWithTestIdentity(folder, unsignedPath, path, { 32 }, error);
}

QJsonObject read(const QString &path)
{
    // A result that is not a JSON object becomes an empty one, in which a lookup such as "pages"
    // gives an undefined value.
    return PdfCheck::pikepdf(QString::fromLatin1(kRead), path).toObject();
}

} // namespace PageLeftovers
