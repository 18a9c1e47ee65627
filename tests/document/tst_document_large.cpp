#include "quillotest.h"

#include "enginetext.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "sharpness.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
// Far larger than what a document may read into memory, and than the growth
// the memory check allows.
constexpr qint64 kHoleBytes = qint64(320) << 20;
constexpr qint64 kAllowedGrowth = qint64(64) << 20;

// The resident memory of this process, from the kernel's own account.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// A PDF of two pages, "LARGE PAGE ONE" and "LARGE PAGE TWO", whose page
// objects and cross-reference come after a stream object of holeBytes zeros
// that no page uses, and their content before it. The zeros are a
// hole in a sparse file: the file is made at once and takes no disk.
bool writeLargePdf(const QString &path, qint64 holeBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QList<qint64> offsets(9, 0);
    bool ok = file.write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") > 0;
    const auto put = [&](int number, const QByteArray &body) {
        offsets[number] = file.pos();
        ok = ok && file.write(QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n") > 0;
    };
    const auto contents = [](const QByteArray &text) {
        const QByteArray ops = "BT /F1 36 Tf 72 700 Td (" + text + ") Tj ET";
        return "<< /Length " + QByteArray::number(ops.size()) + " >>\nstream\n" + ops + "\nendstream";
    };
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                            "/Resources << /Font << /F1 3 0 R >> >> /Contents ";
    put(1, "<< /Type /Catalog /Pages 2 0 R >>");
    put(2, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>");
    put(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    put(5, contents("LARGE PAGE ONE"));
    put(8, contents("LARGE PAGE TWO"));
    offsets[7] = file.pos();
    ok = ok && file.write("7 0 obj\n<< /Length " + QByteArray::number(holeBytes) + " >>\nstream\n") > 0;
    const qint64 holeEnd = file.pos() + holeBytes;
    ok = ok && file.resize(holeEnd) && file.seek(holeEnd);
    ok = ok && file.write("\nendstream\nendobj\n") > 0;
    put(4, page + "5 0 R >>");
    put(6, page + "8 0 R >>");
    const qint64 xref = file.pos();
    QByteArray table = "xref\n0 9\n0000000000 65535 f \n";
    for (int number = 1; number < 9; ++number)
        table += QByteArray::number(offsets.at(number)).rightJustified(10, '0') + " 00000 n \n";
    table += "trailer\n<< /Size 9 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    ok = ok && file.write(table) == table.size();
    return ok && file.flush();
}

} // namespace

// A large document is read from its file as it is needed, not whole into
// memory: opening it costs little memory, it draws and saves as any other,
// a save renamed over its file leaves it reading the file it opened, and a
// file cut short underneath it gives errors, not a crash.
class TestDocumentLarge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingCostsLittleMemory();
    void drawsSavesAndReopens();
    void keepsReadingTheFileItOpened();
    void fileCutShortUnderneath();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestDocumentLarge::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
    QVERIFY(m_dir.isValid());
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
}

void TestDocumentLarge::init()
{
    m_path = m_dir.filePath(QStringLiteral("large.pdf"));
    QVERIFY(writeLargePdf(m_path, kHoleBytes));
    QVERIFY(QFileInfo(m_path).size() > kHoleBytes);
}

void TestDocumentLarge::cleanup()
{
    // Each case's files go at once: a saved copy of the hole takes real disk.
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::remove(m_dir.filePath(name));
}

void TestDocumentLarge::openingCostsLittleMemory()
{
    const qint64 before = residentBytes();
    QVERIFY(before > 0);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_path), QString()), 1);
    QCOMPARE(doc.getPageCount(), 2);
    QVERIFY(EngineText::page(doc, 0).contains(QStringLiteral("LARGE PAGE ONE")));
    QVERIFY(EngineText::page(doc, 1).contains(QStringLiteral("LARGE PAGE TWO")));
    const qint64 growth = residentBytes() - before;
    QVERIFY2(growth < kAllowedGrowth,
             qPrintable(QStringLiteral("%1 MB more memory for a %2 MB file")
                            .arg(growth >> 20)
                            .arg(QFileInfo(m_path).size() >> 20)));
}

void TestDocumentLarge::drawsSavesAndReopens()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_path), QString()), 1);
    const QImage page = doc.renderPageToImage(0, 1.0, false, 612, 792, 0, 0, 612, 792);
    QVERIFY(Sharpness::darkPixels(page) > 0);
    NoteFixtures::addNote(doc, 1, QStringLiteral("a note on a large file"));
    QCOMPARE(doc.saveDocument(), 0);

    // The note was appended to the whole file, which outside tools read.
    QVERIFY(QFileInfo(m_path).size() > kHoleBytes);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(m_path, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageText(m_path, 1), QStringLiteral("LARGE PAGE ONE"));
    QCOMPARE(OutsideTools::pageText(m_path, 2), QStringLiteral("LARGE PAGE TWO"));

    // The document read the saved file again, and so does a new one.
    QCOMPARE(doc.getPageCount(), 2);
    QVERIFY(EngineText::page(doc, 1).contains(QStringLiteral("LARGE PAGE TWO")));
    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(m_path), QString()), 1);
    const QList<QObject *> notes = reopened.getSignDataWithPage(1);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(qobject_cast<KySignData *>(notes.first())->content(), QStringLiteral("a note on a large file"));
}

void TestDocumentLarge::keepsReadingTheFileItOpened()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_path), QString()), 1);
    // Another file renamed over the name, as every save of ours writes one.
    const QString other = m_dir.filePath(QStringLiteral("other.pdf"));
    QVERIFY(QuilloTest::makePdf(other, 5));
    QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(m_path).constData()) == 0);
    QVERIFY(EngineText::page(doc, 1).contains(QStringLiteral("LARGE PAGE TWO")));
    QVERIFY(EngineText::page(doc, 0).contains(QStringLiteral("LARGE PAGE ONE")));
}

void TestDocumentLarge::fileCutShortUnderneath()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_path), QString()), 1);
    QCOMPARE(doc.getPageCount(), 2);
    // Another program cuts the open file short, before its pages' content.
    QVERIFY(::truncate(QFile::encodeName(m_path).constData(), 64) == 0);

    // The pages' content can no longer be read: nothing of it shows, and
    // nothing crashes.
    QVERIFY(!EngineText::page(doc, 1).contains(QStringLiteral("LARGE PAGE TWO")));
    QVERIFY(Sharpness::darkPixels(doc.renderPageToImage(0, 1.0, false, 612, 792, 0, 0, 612, 792)) == 0);

    // Reading the file again is refused with a message.
    KyDocument again(baseContext(), nullptr);
    QSignalSpy againErrors(&again, &KyDocument::errorOccurred);
    QVERIFY(again.openDocument(QUrl::fromLocalFile(m_path), QString()) < 0);
    QCOMPARE(againErrors.count(), 1);
}

QUILLO_TEST_MAIN(TestDocumentLarge)
#include "tst_document_large.moc"
