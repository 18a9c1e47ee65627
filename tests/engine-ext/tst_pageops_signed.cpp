/*
 * Copies pages of a signed PDF into new files by merging in both orders, inserting and extracting,
 * then looks in each result for anything left of the signature. The signed file and a two-page
 * plain one are made once in a shared temporary folder, and each data row names one operation and
 * writes an output of its own. The source is hashed before and after, and the output is read by
 * outside tools rather than by the engine that wrote it.
 */
#include "quillotest.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "signedfixture.h"
#include "signedpdf.h"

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
    QString m_signed;
    // Name of the field the fixture signed, used to tell it from the other signature field in the
    // output.
    QString m_signedField;
};

void PageOpsSignedTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
    SignedFixture::Made made;
    QString error;
    QVERIFY2(SignedFixture::make(m_dir.path(), &made, &error), qPrintable(error));
    m_signed = made.path;
    m_signedField = made.signedField;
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
    // The row's operation also names its output, so rows sharing the folder do not write over each
    // other.
    const QString out = path(operation + ".pdf");
    const QByteArray outName = QFile::encodeName(out);
    const QByteArray signedName = QFile::encodeName(m_signed);
    const QByteArray plainName = QFile::encodeName(path("plain.pdf"));

    if (operation.startsWith("merge")) {
        const bool last = operation == "merge-last";
        // The two merge rows differ in this order alone: "merge-last" gives plain then signed,
        // "merge-first" gives signed then plain.
        const char *paths[] = { last ? plainName.constData() : signedName.constData(),
                                last ? signedName.constData() : plainName.constData() };
        QCOMPARE(rv_merge_documents(ctx, paths, 2, outName.constData(), nullptr), 0);
    } else {
        pdf_document *source = nullptr;
        pdf_document *target = nullptr;
        QCOMPARE(rv_open_pdf_file(ctx, signedName.constData(), nullptr, &source), 0);
        // Kept and compared after both documents are dropped, so that a failed insertion, save or
        // extraction still releases them.
        int result = -1;
        if (operation == "insert") {
            QCOMPARE(rv_open_pdf_file(ctx, plainName.constData(), nullptr, &target), 0);
            result = rv_insert_pages_from_doc(ctx, target, source, 0, 0, 1);
            if (result == 0)
                result = rv_save_document_atomic(ctx, target, outName.constData(), &pdf_default_write_options);
        } else {
            result = rv_extract_pages(ctx, source, 0, 0, outName.constData());
        }
        // Extraction leaves the target null, which dropping accepts.
        pdf_drop_document(ctx, target);
        pdf_drop_document(ctx, source);
        QCOMPARE(result, 0);
    }

    QCOMPARE(fileHash(m_signed), sourceHash);
    QString report;
    QVERIFY2(qpdfCheck(out, &report), qPrintable(report));
    const QByteArray sig = SignedPdf::pdfsig(out);
    // Either phrase would mean that pdfsig still found a signature to examine, matching or not.
    QVERIFY2(!sig.contains("Digest Mismatch") && !sig.contains("Signature Validation"), sig.constData());

    const QJsonObject found = PdfCheck::pikepdf(QString::fromLatin1(SignedFixture::kReadSignatures), out).toObject();
    const QJsonArray fields = found.value("fields").toArray();
    // Two are expected in each row, extraction included, where the plain file takes no part; both
    // therefore come from the signed file.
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
    // Without this the appearance check above could be passed by a field that was renamed or lost.
    QVERIFY(signedFieldKept);
    QCOMPARE(found.value("byteRanges").toInt(), 0);
    QVERIFY(!found.value("perms").toBool());
    // In a PDF's SigFlags the value 2 asks for append-only saving. A remaining 1, which says that
    // signature fields exist, passes; 3 would not.
    QCOMPARE(found.value("sigFlags").toInt() & 2, 0);
}

QUILLO_TEST_MAIN(PageOpsSignedTest)
#include "tst_pageops_signed.moc"
