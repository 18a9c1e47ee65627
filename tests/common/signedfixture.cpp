/*
 * Produces a PDF with one signed and one unsigned field, and checks the result before a test
 * relies on it. The steps depend on each other: fields are created, the first gets a lock, the
 * file is signed with a fresh test identity, then pdfsig and a pikepdf script inspect it. Each
 * failing step stops the work and leaves its reason in *error, so error must not be null.
 */
#include "signedfixture.h"

#include "pdfcheck.h"
#include "pyhelpers.h"
#include "signedpdf.h"
#include "testpki.h"
#include "tsaserver.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace SignedFixture {

// Field entries are read through inherited because a widget may take its name, type, value or
// flags from a parent field. Bit 1 of /Ff means read-only, so flags 3 & 1 give true. Byte ranges
// are counted over all objects, not through the fields, so a signature value that no field refers
// to is still counted.
const char kReadSignatures[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
)PY" QUILLO_PY_INHERITED R"PY(
fields = []
for page in pdf.pages:
    for a in page.obj.get('/Annots', []):
        if str(a.get('/Subtype', '')) != '/Widget' or str(inherited(a, '/FT')) != '/Sig':
            continue
        fields.append({'name': str(inherited(a, '/T')), 'value': inherited(a, '/V') is not None,
                       'appearance': '/AP' in a, 'lock': inherited(a, '/Lock') is not None,
                       'readOnly': bool(int(inherited(a, '/Ff') or 0) & 1)})
ranges = sum(1 for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and '/ByteRange' in o)
form = pdf.Root.get('/AcroForm', pikepdf.Dictionary())
print(json.dumps({'fields': sorted(fields, key=lambda f: f['name']), 'byteRanges': ranges,
                  'perms': '/Perms' in pdf.Root, 'sigFlags': int(form.get('/SigFlags', 0))}))
)PY";

bool signWithTestIdentity(const QString &folder, const QString &input, const QString &output,
                          const QList<int> &fields, QString *error)
{
    // The identity comes first, since the timestamp server works from its folder. Both objects
    // stay alive until signAndSave returns, because the timestamp is fetched during signing.
    TestPki pki;
    if (!pki.make(QDir(folder).filePath(QStringLiteral("pki")), error))
        return false;
    TsaServer tsa(QStringLiteral("ok"), pki.dir);
    if (tsa.port() <= 0) {
        *error = QStringLiteral("the timestamp authority did not start");
        return false;
    }
    // The timestamp host and path keep the request's defaults; only the port differs from run to
    // run.
    SignedPdf::SignRequest request;
    request.identity = pki.signerP12;
    request.identityPassword = pki.password;
    request.tsaPort = tsa.port();
    return SignedPdf::signAndSave(input, output, fields, request, error);
}

bool make(const QString &folder, Made *made, QString *error)
{
    const QDir dir(folder);
    const QString fieldsPath = dir.filePath(QStringLiteral("fields.pdf"));
    // Each box is left, bottom, right and top in points, so both fields are 180 wide and 60 high,
    // with a gap of 20 between them.
    QList<int> fields;
    if (!SignedPdf::makeFieldPdf(fieldsPath, { "100 100 280 160", "300 100 480 160" }, &fields, error))
        return false;
    // The first field locks the others once signed, as other programs' fields may.
    const char lock[] = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)
pdf.pages[0].Annots[0].Lock = pikepdf.Dictionary(Type=pikepdf.Name.SigFieldLock, Action=pikepdf.Name.All)
pdf.save(sys.argv[1])
pdf = pikepdf.open(sys.argv[1])
print([a.objgen[0] for a in pdf.pages[0].Annots])
)PY";
    // Saving with pikepdf can renumber objects, so the numbers from makeFieldPdf no longer hold.
    // The script reopens the saved file and prints the current ones, in the order of the page's
    // annotations.
    const QJsonArray renumbered = PdfCheck::pikepdf(QString::fromLatin1(lock), fieldsPath).toArray();
    if (renumbered.size() != 2) {
        *error = QStringLiteral("pikepdf could not lock the fields");
        return false;
    }

    made->path = dir.filePath(QStringLiteral("signed.pdf"));
    // Only the first field is signed; the second must stay without a value for otherField.
    if (!signWithTestIdentity(folder, fieldsPath, made->path, { renumbered.at(0).toInt() }, error))
        return false;
    const QByteArray report = SignedPdf::pdfsig(made->path);
    if (!report.contains("Signature is Valid")) {
        *error = QStringLiteral("pdfsig does not find the signature valid: ") + QString::fromUtf8(report);
        return false;
    }

    const QJsonObject found = PdfCheck::pikepdf(QString::fromLatin1(kReadSignatures), made->path).toObject();
    // One signing must leave exactly one dictionary with a byte range.
    if (found.value("byteRanges").toInt() != 1) {
        *error = QStringLiteral("the signed file has no one byte range");
        return false;
    }
    // Every field must be read-only, the signed one included. The one with a value gives
    // signedField, the one without gives otherField.
    for (const QJsonValue &field : found.value("fields").toArray()) {
        const QJsonObject f = field.toObject();
        // The signing made the fields its lock names read-only.
        if (!f.value("readOnly").toBool()) {
            *error = QStringLiteral("the signing left field %1 editable").arg(f.value("name").toString());
            return false;
        }
        (f.value("value").toBool() ? made->signedField : made->otherField) = f.value("name").toString();
    }
    // This also catches an empty field list, for which the loop above checks nothing.
    if (made->signedField.isEmpty() || made->otherField.isEmpty()) {
        *error = QStringLiteral("the signed file lacks its signed or its unsigned field");
        return false;
    }
    return true;
}

} // namespace SignedFixture
