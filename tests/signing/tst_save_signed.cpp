/*
 * Builds a signed PDF once, then adds a note to it through KyDocument and checks that the
 * signature still verifies. initTestCase makes the keys, the signature picture, a PDF with one
 * signature field and the signed result, whose path the tests share in m_signed. Each test opens a
 * file, creates and inserts a note, saves, and compares the bytes on disk with those read
 * beforehand. pdfsig judges the signature and AnnotDump reads the note back, so neither check
 * relies on KyDocument's own view. The first test writes into m_signed itself, so the second
 * starts from whatever that one left.
 */
#include "quillotest.h"

#include "annotdump.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "signedpdf.h"
#include "testpki.h"
#include "tsaserver.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {
// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// With -nocert pdfsig checks the signature against the bytes but doesn't validate the certificate,
// so the test's own PKI needn't be trusted by the machine. The exit code is dropped; callers look
// for the verdict in the text.
QByteArray pdfsig(const QString &path)
{
    QByteArray out;
    QuilloTest::run(QStringLiteral("pdfsig"), { QStringLiteral("-nocert"), path }, &out);
    return out;
}
} // namespace

// A signed document stays signed: edits are appended to the file, so the
// signature over the earlier bytes stays valid.
class TestSaveSigned : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noteOnASignedFileKeepsTheSignatureValid();
    void signedFileDeletedIsSavedAsAppended();

private:
    QTemporaryDir m_dir;
    QString m_signed;
};

void TestSaveSigned::initTestCase()
{
    initBaseContext();
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    TestPki pki;
    QString error;
    QVERIFY2(pki.make(m_dir.filePath(QStringLiteral("pki")), &error), qPrintable(error));

    const QString picture = m_dir.filePath(QStringLiteral("signature.png"));
    QVERIFY(SignedPdf::makeSignaturePicture(picture));

    const QString unsignedPdf = m_dir.filePath(QStringLiteral("unsigned.pdf"));
    QList<int> fields;
    QVERIFY2(SignedPdf::makeFieldPdf(unsignedPdf, { "72 600 292 680" }, &fields, &error), qPrintable(error));
    // The server has to be up before its port goes into the request, and lives to the end of this
    // function, past signAndSave.
    TsaServer tsa(QStringLiteral("ok"), pki.dir);
    QVERIFY(tsa.port() > 0);
    SignedPdf::SignRequest request;
    request.picture = picture;
    request.identity = pki.signerP12;
    request.identityPassword = pki.password;
    request.tsaPort = tsa.port();
    m_signed = m_dir.filePath(QStringLiteral("signed.pdf"));
    QVERIFY2(SignedPdf::signAndSave(unsignedPdf, m_signed, fields, request, &error), qPrintable(error));
    // Confirms the starting point: if this fails, Qt Test skips the tests, which would otherwise
    // blame the save for a bad signature.
    QVERIFY(pdfsig(m_signed).contains("Signature is Valid."));
}

void TestSaveSigned::noteOnASignedFileKeepsTheSignatureValid()
{
    // Read before the save, because saveDocument writes back to this same path.
    const QByteArray original = readAll(m_signed);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_signed), QString()), 1);
    KySignData *note = doc.createSignData();
    note->setSignType(KySignType::AnnotData);
    note->setPageNumber(0);
    note->setPageSize(doc.getPageSize(0));
    note->setRectInPDF(QRectF(400, 100, 20, 20));
    note->setContent(QStringLiteral("checked"));
    note->setFillColor(QStringLiteral("#FFFF00"));
    note->setTmpAnnotNum(QDateTime::currentMSecsSinceEpoch());
    doc.insertSignData(0, note);

    // Success is 0 here, while openDocument reports it as 1.
    QCOMPARE(doc.saveDocument(), 0);
    const QByteArray saved = readAll(m_signed);
    // Appended: the signed bytes are the file's beginning, unchanged.
    QVERIFY(saved.size() > original.size());
    QVERIFY(saved.startsWith(original));
    const QByteArray report = pdfsig(m_signed);
    QVERIFY2(report.contains("Signature is Valid."), report.constData());
    const QJsonArray notes = AnnotDump::ofSubtype(AnnotDump::annotations(m_signed), QStringLiteral("Text"));
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().toObject().value(QStringLiteral("contents")).toString(), QStringLiteral("checked"));
}

// The signed file deleted while it is open: save as appends the note to the
// bytes the document read, so that the new file's signature is valid.
void TestSaveSigned::signedFileDeletedIsSavedAsAppended()
{
    // A copy, since the test deletes the file it opens and m_signed should survive.
    const QString path = m_dir.filePath(QStringLiteral("deleted.pdf"));
    QVERIFY(QFile::copy(m_signed, path));
    const QByteArray original = readAll(path);
    // Counted rather than assumed: 1 when the test above has already saved its note into m_signed,
    // 0 when this test runs alone.
    const int notesBefore = AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text")).size();
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KySignData *note = doc.createSignData();
    note->setSignType(KySignType::AnnotData);
    note->setPageNumber(0);
    note->setPageSize(doc.getPageSize(0));
    note->setRectInPDF(QRectF(400, 100, 20, 20));
    note->setContent(QStringLiteral("after the delete"));
    note->setFillColor(QStringLiteral("#FFFF00"));
    note->setTmpAnnotNum(QDateTime::currentMSecsSinceEpoch());
    doc.insertSignData(0, note);
    // Deleted after the note is inserted and before the save, so the path no longer offers the
    // original bytes to copy.
    QVERIFY(QFile::remove(path));

    const QString target = m_dir.filePath(QStringLiteral("saved as.pdf"));
    QCOMPARE(doc.saveDocumentAs(target), 0);
    // Saving under a new name must not bring the deleted file back.
    QVERIFY(!QFile::exists(path));
    const QByteArray saved = readAll(target);
    QVERIFY(saved.size() > original.size());
    QVERIFY(saved.startsWith(original));
    const QByteArray report = pdfsig(target);
    QVERIFY2(report.contains("Signature is Valid."), report.constData());
    const QJsonArray notes = AnnotDump::ofSubtype(AnnotDump::annotations(target), QStringLiteral("Text"));
    QCOMPARE(notes.size(), notesBefore + 1);
    QCOMPARE(notes.last().toObject().value(QStringLiteral("contents")).toString(), QStringLiteral("after the delete"));
    // After the save the document belongs to the new file, no longer to the deleted path.
    QCOMPARE(doc.filePath(), target);
}

QUILLO_TEST_MAIN(TestSaveSigned)
#include "tst_save_signed.moc"
