#include "quillotest.h"

#include "kydocument.h"
#include "kyfilehelper.h"
#include "mergeflowsfixture.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "signedfixture.h"
#include "signedpdf.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

// Pages of a signed file brought into another document in the real main
// window: "文件" > "创建" > "从文件创建PDF..." with the signed file and
// another, "合并", Ctrl+S; and "文件" > "插入页面" > "从文件..." with the
// signed file, then Ctrl+S. The signature covered the bytes of its own file:
// the saved document has no broken signature (pdfsig), passes qpdf, and keeps
// the signed field as an unsigned signature field, editable and without the
// signature's picture (pikepdf). The signed file is left as it was.
class QmlMergeSignedTest : public MergeFlowsFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void mergedSignedFileBringsItsFieldsUnsigned();
    void pagesInsertedFromASignedFileBringTheirFieldsUnsigned();

private:
    // What the checks above find wrong in the saved file of `pages` pages;
    // empty when all holds.
    QString problemsOf(const QString &saved, int pages) const;

    QTemporaryDir m_dir;
    SignedFixture::Made m_signed;
    QByteArray m_signedHash;
    QString m_plain;
};

void QmlMergeSignedTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(SignedFixture::make(m_dir.path(), &m_signed, &error), qPrintable(error));
    m_signedHash = OutsideTools::fileHash(m_signed.path);
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(OutsideTools::makeLabelledPdf(m_plain, { "P1", "P2" }));
    startMainWindow(QSize(1300, 850));
}

void QmlMergeSignedTest::cleanup()
{
    closeAllTabs();
    // Whatever was done with its pages, the signed file is as it was.
    QCOMPARE(OutsideTools::fileHash(m_signed.path), m_signedHash);
}

void QmlMergeSignedTest::cleanupTestCase()
{
    stopMainWindow();
}

QString QmlMergeSignedTest::problemsOf(const QString &saved, int pages) const
{
    QStringList problems;
    QString report;
    if (!OutsideTools::qpdfCheck(saved, &report))
        problems << QStringLiteral("qpdf --check: ") + report;
    if (OutsideTools::pageCount(saved) != pages)
        problems << QStringLiteral("%1 pages, not %2").arg(OutsideTools::pageCount(saved)).arg(pages);
    const QByteArray sig = SignedPdf::pdfsig(saved);
    if (sig.contains("Digest Mismatch") || sig.contains("Signature Validation"))
        problems << QStringLiteral("pdfsig: ") + QString::fromUtf8(sig);

    const QJsonObject found = PdfCheck::pikepdf(QString::fromLatin1(SignedFixture::kReadSignatures), saved).toObject();
    const QJsonArray fields = found.value("fields").toArray();
    QStringList names;
    for (const QJsonValue &field : fields) {
        const QJsonObject f = field.toObject();
        const QString name = f.value("name").toString();
        names << name;
        if (f.value("value").toBool())
            problems << name + QStringLiteral(" still holds a signature");
        if (f.value("lock").toBool())
            problems << name + QStringLiteral(" still locks fields");
        if (f.value("readOnly").toBool())
            problems << name + QStringLiteral(" is still read-only");
        if (name == m_signed.signedField && f.value("appearance").toBool())
            problems << name + QStringLiteral(" still shows the signature's picture");
    }
    names.sort();
    QStringList expected { m_signed.signedField, m_signed.otherField };
    expected.sort();
    if (names != expected)
        problems << QStringLiteral("signature fields %1, not %2").arg(names.join(", "), expected.join(", "));
    if (found.value("byteRanges").toInt() != 0)
        problems << QStringLiteral("%1 byte ranges left").arg(found.value("byteRanges").toInt());
    if (found.value("perms").toBool())
        problems << QStringLiteral("the catalog keeps /Perms");
    if (found.value("sigFlags").toInt() & 2)
        problems << QStringLiteral("/SigFlags claims the file is append-only");
    return problems.join(QStringLiteral("; "));
}

void QmlMergeSignedTest::mergedSignedFileBringsItsFieldsUnsigned()
{
    QVERIFY(mergeFiles({ m_signed.path, m_plain }));
    QCOMPARE(m_doc->getPageCount(), 3);

    const QString saved = m_dir.filePath(QStringLiteral("merged.pdf"));
    saveWithCtrlS(saved);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved), 10000);
    QTRY_COMPARE(KyFileHelper::instance()->getLocalPath(tabFile(0)), saved);
    const QString problems = problemsOf(saved, 3);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // The signed file's page first, then the other file's.
    QCOMPARE(OutsideTools::pageText(saved, 2), QStringLiteral("P1"));
}

void QmlMergeSignedTest::pagesInsertedFromASignedFileBringTheirFieldsUnsigned()
{
    const QString target = m_dir.filePath(QStringLiteral("target.pdf"));
    QFile::remove(target);
    QVERIFY(QFile::copy(m_plain, target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(open(target));

    QVERIFY(insertPagesFrom(m_signed.path));
    QTRY_COMPARE_WITH_TIMEOUT(m_doc->getPageCount(), 3, 10000);
    QTest::qWait(300);
    // The insertion wrote the file already; the user saves all the same.
    saveWithCtrlS();
    QTest::qWait(500);
    const QString problems = problemsOf(target, 3);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(OutsideTools::pageText(target, 1), QStringLiteral("P1"));
    QCOMPARE(OutsideTools::pageText(target, 3), QStringLiteral("P2"));
}

QUILLO_TEST_MAIN(QmlMergeSignedTest)
#include "tst_qmlmergesigned.moc"
