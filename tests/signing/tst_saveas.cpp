/*
 * Saves an edited copy of a PDF under another name and checks both files afterwards. One two-page
 * source is built once, and init gives every data row its own copy of it in an emptied folder, so
 * rows do not see each other's output. Each test hashes that copy, opens it, adds a rectangle so
 * that there is an edit to write, calls saveDocumentAs and then compares the return code, the hash
 * and what lies on disk.
 */
#include "quillotest.h"

#include "annotdump.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "outsidetools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Save as takes its target in any form a dialog or a view hands over (a local
// path or a file URL) and never writes the document's own file in its place.
class TestSaveAs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void writesTheNamedFile_data();
    void writesTheNamedFile();
    void textThatNamesNoFileWritesNothing_data();
    void textThatNamesNoFileWritesNothing();

private:
    void addRectangle(KyDocument &doc);

    QTemporaryDir m_dir;
    QString m_source;
    QString m_original;
};

void TestSaveAs::initTestCase()
{
    initBaseContext();
    QVERIFY(m_dir.isValid());
    m_source = m_dir.filePath(QStringLiteral("source.pdf"));
    QVERIFY(QuilloTest::makePdf(m_source, 2));
}

void TestSaveAs::init()
{
    QDir folder(m_dir.filePath(QStringLiteral("case")));
    // QFile::copy refuses to overwrite, so an original.pdf left by the row before would fail the
    // copy below. The refused-target test also lists this folder and expects a single file in it.
    folder.removeRecursively();
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    m_original = folder.filePath(QStringLiteral("original.pdf"));
    QVERIFY(QFile::copy(m_source, m_original));
    // The copy is made writable, so an unchanged hash later shows that the save left the file
    // alone and not that it was unable to write to it.
    QFile::setPermissions(m_original, QFile::ReadOwner | QFile::WriteOwner);
}

void TestSaveAs::addRectangle(KyDocument &doc)
{
    KySignData *item = doc.createSignData();
    item->setSignType(KySignType::AnnotRectData);
    item->setPageNumber(0);
    item->setPageSize(doc.getPageSize(0));
    item->setRectInPDF(QRectF(10, 20, 100, 50));
    item->setThickness(4);
    item->setBorderColor(QStringLiteral("#FF0000"));
    item->setAlpha(1.0f);
    item->setTmpAnnotNum(4242);
    doc.insertSignData(0, item);
}

void TestSaveAs::writesTheNamedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asUrl");
    QTest::newRow("plain path") << "copy.pdf" << false;
    QTest::newRow("file URL") << "copy.pdf" << true;
    // In a URL # starts the fragment, ? the query and % an escape. A path parsed as a URL, or a
    // URL used without decoding, would therefore end up at another file name.
    QTest::newRow("path with # ? % and spaces") << "a #1 ?x 100% copy.pdf" << false;
    QTest::newRow("URL with # ? % and spaces") << "a #1 ?x 100% copy.pdf" << true;
    QTest::newRow("chinese path") << "合同 副本.pdf" << false;
}

void TestSaveAs::writesTheNamedFile()
{
    QFETCH(QString, name);
    QFETCH(bool, asUrl);
    const QByteArray before = OutsideTools::fileHash(m_original);
    const QString target = QFileInfo(m_original).dir().filePath(name);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_original), QString()), 1);
    addRectangle(doc);

    // toString() keeps #, ? and % encoded in the URL rows, so the save has to decode them to reach
    // the same target as the path rows.
    QCOMPARE(doc.saveDocumentAs(asUrl ? QUrl::fromLocalFile(target).toString() : target), 0);
    QCOMPARE(OutsideTools::fileHash(m_original), before);
    QCOMPARE(AnnotDump::annotations(target).size(), 1);
    QVERIFY(OutsideTools::qpdfCheck(target));
    // After a successful save the open document belongs to the new file.
    QCOMPARE(QFileInfo(doc.filePath()).absoluteFilePath(), target);
}

void TestSaveAs::textThatNamesNoFileWritesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("web address") << "https://example.invalid/copy.pdf";
}

void TestSaveAs::textThatNamesNoFileWritesNothing()
{
    QFETCH(QString, text);
    const QByteArray before = OutsideTools::fileHash(m_original);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_original), QString()), 1);
    addRectangle(doc);

    QCOMPARE(doc.saveDocumentAs(text), -1);
    QCOMPARE(OutsideTools::fileHash(m_original), before);
    // The listing also catches a file created under some unexpected name, which the hash of the
    // original would not show.
    QCOMPARE(QDir(QFileInfo(m_original).path()).entryList(QDir::Files), QStringList{ QStringLiteral("original.pdf") });
    // The edit waits for a save that has a place to go.
    QVERIFY(doc.haveSignData());
}

QUILLO_TEST_MAIN(TestSaveAs)
#include "tst_saveas.moc"
