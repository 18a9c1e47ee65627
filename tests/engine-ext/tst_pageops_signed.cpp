#include "quillotest.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "signedpdf.h"
#include "testpki.h"
#include "tsaserver.h"

#include "ky_context.h"
#include "rv_page_io.h"
#include "rv_page_merge.h"

#include <mupdf/pdf.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

using namespace OutsideTools;

namespace {

// What a file holds of signatures, read with pikepdf: each signature field
// (name, and whether it has a value, an appearance, a lock or is read-only), whether any
// object still carries a byte range, and the catalog's claims about signatures.
const char kScript[] = R"PY(
import json, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
def inherited(node, key):
    for _ in range(32):
        if node is None:
            return None
        if key in node:
            return node[key]
        node = node.get('/Parent')
    return None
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

} // namespace

// A signature covers the bytes of the file it was made in. Pages of a signed
// file copied into another (merge, insertion, extraction) keep their signature
// fields, unsigned, and bring nothing of the signature along.
class PageOpsSignedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copiedSignatureFieldsAreUnsigned_data();
    void copiedSignatureFieldsAreUnsigned();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    TestPki m_pki;
    QString m_signed;
    QString m_signedField;
};

void PageOpsSignedTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    QString error;
    QVERIFY2(m_pki.make(path("pki"), &error), qPrintable(error));
    TsaServer tsa(QStringLiteral("ok"), m_pki.dir);
    QVERIFY(tsa.port() > 0);

    // Two signature fields, the first of them signed.
    QList<int> fields;
    QVERIFY2(SignedPdf::makeFieldPdf(path("fields.pdf"), { "100 100 280 160", "300 100 480 160" }, &fields, &error),
             qPrintable(error));
    QCOMPARE(fields.size(), 2);
    // The first field locks the others once signed, as other programs' fields may.
    const char lock[] = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)
pdf.pages[0].Annots[0].Lock = pikepdf.Dictionary(Type=pikepdf.Name.SigFieldLock, Action=pikepdf.Name.All)
pdf.save(sys.argv[1])
pdf = pikepdf.open(sys.argv[1])
print([a.objgen[0] for a in pdf.pages[0].Annots])
)PY";
    const QJsonArray renumbered = PdfCheck::pikepdf(QString::fromLatin1(lock), path("fields.pdf")).toArray();
    QCOMPARE(renumbered.size(), 2);
    fields = { renumbered.at(0).toInt(), renumbered.at(1).toInt() };
    SignedPdf::SignRequest request;
    request.identity = m_pki.signerP12;
    request.identityPassword = m_pki.password;
    request.tsaPort = tsa.port();
    m_signed = path("signed.pdf");
    QVERIFY2(SignedPdf::signAndSave(path("fields.pdf"), m_signed, { fields.at(0) }, request, &error),
             qPrintable(error));
    const QByteArray report = SignedPdf::pdfsig(m_signed);
    QVERIFY2(report.contains("Signature is Valid"), report.constData());

    const QJsonObject source = PdfCheck::pikepdf(QString::fromLatin1(kScript), m_signed).toObject();
    QCOMPARE(source.value("byteRanges").toInt(), 1);
    for (const QJsonValue &field : source.value("fields").toArray()) {
        if (field.toObject().value("value").toBool())
            m_signedField = field.toObject().value("name").toString();
        // The signing made the fields its lock names read-only.
        QVERIFY(field.toObject().value("readOnly").toBool());
    }
    QVERIFY(!m_signedField.isEmpty());

    QVERIFY(makeLabelledPdf(path("plain.pdf"), { "P1", "P2" }));
}

void PageOpsSignedTest::copiedSignatureFieldsAreUnsigned_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("merge, signed file last") << "merge-last";
    QTest::newRow("merge, signed file first") << "merge-first";
    QTest::newRow("insert into another file") << "insert";
    QTest::newRow("extract the signed page") << "extract";
}

void PageOpsSignedTest::copiedSignatureFieldsAreUnsigned()
{
    QFETCH(QString, operation);
    fz_context *ctx = baseContext();
    const QByteArray sourceHash = fileHash(m_signed);
    const QString out = path(operation + ".pdf");
    const QByteArray outName = QFile::encodeName(out);
    const QByteArray signedName = QFile::encodeName(m_signed);
    const QByteArray plainName = QFile::encodeName(path("plain.pdf"));

    if (operation.startsWith("merge")) {
        const bool last = operation == "merge-last";
        const char *paths[] = { last ? plainName.constData() : signedName.constData(),
                                last ? signedName.constData() : plainName.constData() };
        QCOMPARE(rv_merge_documents(ctx, paths, 2, outName.constData(), nullptr), 0);
    } else {
        pdf_document *source = nullptr;
        pdf_document *target = nullptr;
        QCOMPARE(rv_open_pdf_file(ctx, signedName.constData(), nullptr, &source), 0);
        int result = -1;
        if (operation == "insert") {
            QCOMPARE(rv_open_pdf_file(ctx, plainName.constData(), nullptr, &target), 0);
            result = rv_insert_pages_from_doc(ctx, target, source, 0, 0, 1);
            if (result == 0)
                result = rv_save_document_atomic(ctx, target, outName.constData(), &pdf_default_write_options);
        } else {
            result = rv_extract_pages(ctx, source, 0, 0, outName.constData());
        }
        pdf_drop_document(ctx, target);
        pdf_drop_document(ctx, source);
        QCOMPARE(result, 0);
    }

    QCOMPARE(fileHash(m_signed), sourceHash);
    QString report;
    QVERIFY2(qpdfCheck(out, &report), qPrintable(report));
    const QByteArray sig = SignedPdf::pdfsig(out);
    QVERIFY2(!sig.contains("Digest Mismatch") && !sig.contains("Signature Validation"), sig.constData());

    const QJsonObject found = PdfCheck::pikepdf(QString::fromLatin1(kScript), out).toObject();
    const QJsonArray fields = found.value("fields").toArray();
    QCOMPARE(fields.size(), 2);
    bool signedFieldKept = false;
    for (const QJsonValue &field : fields) {
        const QJsonObject f = field.toObject();
        const QString name = f.value("name").toString();
        QVERIFY2(!f.value("value").toBool(), qPrintable(name));
        QVERIFY2(!f.value("lock").toBool(), qPrintable(name));
        QVERIFY2(!f.value("readOnly").toBool(), qPrintable(name));
        if (name == m_signedField) {
            signedFieldKept = true;
            // The picture the signing drew went with the signature.
            QVERIFY2(!f.value("appearance").toBool(), qPrintable(name));
        }
    }
    QVERIFY(signedFieldKept);
    QCOMPARE(found.value("byteRanges").toInt(), 0);
    QVERIFY(!found.value("perms").toBool());
    QCOMPARE(found.value("sigFlags").toInt() & 2, 0);
}

QUILLO_TEST_MAIN(PageOpsSignedTest)
#include "tst_pageops_signed.moc"
