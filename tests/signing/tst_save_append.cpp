#include "quillotest.h"

#include "annotdump.h"
#include "formplacing.h"
#include "kyformmodel.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "pdfcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

KySignData *firstOn(KyDocument &doc, int page)
{
    return qobject_cast<KySignData *>(doc.getSignDataWithPage(page).value(0));
}

// The whole file with every stream decompressed and no object streams, as
// qpdf writes it for reading: what any reader of the file could find in it.
QByteArray everythingReadable(const QString &path, const QString &password = QString())
{
    QTemporaryDir dir;
    const QString qdf = dir.filePath(QStringLiteral("open.pdf"));
    QStringList args{ QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable") };
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    args << path << qdf;
    // 3: qpdf's warnings; the file was written all the same.
    const int code = QuilloTest::run(QStringLiteral("qpdf"), args);
    return code == 0 || code == 3 ? readAll(qdf) : QByteArray();
}
} // namespace

// Saving in place: what only adds or changes objects is appended to the file,
// whatever removes something rewrites the file without it, an unchanged save
// as copies the file, and the document reads again only what the save changed.
class TestSaveAppend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void notesAreAppended_data();
    void notesAreAppended();
    void onlyTheChangedPagesAreReadAgain_data();
    void onlyTheChangedPagesAreReadAgain();
    void removedThingsLeaveNoTrace_data();
    void removedThingsLeaveNoTrace();
    void unchangedSaveAsCopiesTheFile();

private:
    QString copyOf(const QString &fixture, const QString &name);

    QTemporaryDir m_root;
    QString m_packed;
    QString m_locked;
    QString m_dir;
    int m_serial = 0;
};

void TestSaveAppend::initTestCase()
{
    initBaseContext();
    QVERIFY(m_root.isValid());
    // Three pages with their words, the objects packed in object streams as
    // most producers write them today.
    const QString plain = m_root.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(OutsideTools::makeLabelledPdf(plain, { QStringLiteral("first keep"), QStringLiteral("SECRETPAGE"),
                                                   QStringLiteral("third keep") }));
    m_packed = m_root.filePath(QStringLiteral("packed.pdf"));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"),
                             { QStringLiteral("--object-streams=generate"), plain, m_packed }),
             0);
    QVERIFY(readAll(m_packed).contains("/ObjStm"));
    m_locked = m_root.filePath(QStringLiteral("locked.pdf"));
    QVERIFY(OutsideTools::encryptPdf(m_packed, m_locked, QStringLiteral("user"), QStringLiteral("user")));
}

void TestSaveAppend::init()
{
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    m_dir = m_root.filePath(QStringLiteral("case%1").arg(++m_serial));
    QVERIFY(QDir().mkpath(m_dir));
}

QString TestSaveAppend::copyOf(const QString &fixture, const QString &name)
{
    const QString path = QDir(m_dir).filePath(name);
    if (!QFile::copy(fixture, path))
        return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    return path;
}

void TestSaveAppend::notesAreAppended_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("object streams") << false;
    QTest::newRow("AES-256 protected") << true;
}

void TestSaveAppend::notesAreAppended()
{
    QFETCH(bool, locked);
    const QString password = locked ? QStringLiteral("user") : QString();
    const QString path = copyOf(locked ? m_locked : m_packed, QStringLiteral("notes.pdf"));
    const QByteArray original = readAll(path);
    QVERIFY(!original.isEmpty());

    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), password) > 0);
    NoteFixtures::addNote(doc, 0, QStringLiteral("first note"));
    QCOMPARE(doc.saveDocument(), 0);
    const QByteArray once = readAll(path);
    NoteFixtures::addNote(doc, 2, QStringLiteral("second note"));
    QCOMPARE(doc.saveDocument(), 0);
    const QByteArray twice = readAll(path);

    // Each save leaves every byte before it as it was, object streams and all.
    QVERIFY(once.size() > original.size());
    QVERIFY(once.startsWith(original));
    QVERIFY(twice.size() > once.size());
    QVERIFY(twice.startsWith(once));
    // Two small updates, not a rewrite of the file.
    QVERIFY2(twice.size() - original.size() < 16 * 1024, qPrintable(QString::number(twice.size())));
    QCOMPARE(int(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther)), int(QFile::ReadGroup));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report, password), qPrintable(report));

    // Outside readers find both notes, and the new streams compressed.
    const QByteArray readable = everythingReadable(path, password);
    QVERIFY(readable.contains("(first note)") && readable.contains("(second note)"));
    if (!locked) {
        QCOMPARE(AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text")).size(), 2);
        const QJsonValue filters = PdfCheck::pikepdf(
            QStringLiteral("import sys, json, pikepdf\n"
                           "pdf = pikepdf.open(sys.argv[1])\n"
                           "print(json.dumps([str(a.AP.N.get('/Filter')) for p in pdf.pages for a in p.get('/Annots', [])\n"
                           "                  if str(a.Subtype) == '/Text']))\n"),
            path);
        QCOMPARE(filters.toArray().size(), 2);
        for (const QJsonValue &filter : filters.toArray())
            QCOMPARE(filter.toString(), QStringLiteral("/FlateDecode"));
    }

    KyDocument reopened(baseContext(), nullptr);
    QVERIFY(reopened.openDocument(QUrl::fromLocalFile(path), password) > 0);
    QCOMPARE(firstOn(reopened, 0)->content(), QStringLiteral("first note"));
    QCOMPARE(firstOn(reopened, 2)->content(), QStringLiteral("second note"));
}

void TestSaveAppend::onlyTheChangedPagesAreReadAgain_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("in place") << false;
    // A save as appends to a copy of the file, which the document then follows.
    QTest::newRow("save as") << true;
}

void TestSaveAppend::onlyTheChangedPagesAreReadAgain()
{
    QFETCH(bool, saveAs);
    const QString source = copyOf(m_packed, QStringLiteral("reload.pdf"));
    const QString path = saveAs ? QDir(m_dir).filePath(QStringLiteral("reload copy.pdf")) : source;
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(source), QString()), 1);
    NoteFixtures::addNote(doc, 0, QStringLiteral("kept"));
    QCOMPARE(doc.saveDocument(), 0);
    QPointer<KySignData> kept = firstOn(doc, 0);
    QVERIFY(kept);
    const int keptNumber = kept->annotNum();
    QVERIFY(keptNumber > 0);
    QVERIFY(!kept->hasEdit());

    NoteFixtures::addNote(doc, 1, QStringLiteral("new"));
    if (saveAs) {
        const QByteArray sourceHash = OutsideTools::fileHash(source);
        QCOMPARE(doc.saveDocumentAs(QUrl::fromLocalFile(path).toString()), 0);
        QCOMPARE(OutsideTools::fileHash(source), sourceHash);
        QCOMPARE(QFileInfo(doc.filePath()), QFileInfo(path));
        // The copy is the file and the appended changes.
        QVERIFY(readAll(path).startsWith(readAll(source)));
    } else {
        QCOMPARE(doc.saveDocument(), 0);
    }

    // The page the save did not touch keeps what was read of it; the page it
    // wrote holds the annotation as the file has it now.
    QVERIFY(kept);
    QCOMPARE(firstOn(doc, 0), kept.data());
    QCOMPARE(doc.getSignDataWithPage(0).size(), 1);
    KySignData *written = firstOn(doc, 1);
    QVERIFY(written);
    QCOMPARE(doc.getSignDataWithPage(1).size(), 1);
    QVERIFY(written->annotNum() > 0);
    QVERIFY(!written->hasEdit());
    QCOMPARE(written->content(), QStringLiteral("new"));
    QVERIFY(!doc.haveSignData());

    // The document goes on from the file it read again: an edit of the kept
    // note and a third save land in the file.
    kept->setContent(QStringLiteral("kept and edited"));
    kept->setHasEdit(true);
    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY(OutsideTools::qpdfCheck(path));
    const QJsonArray annots = AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text"));
    QCOMPARE(annots.size(), 2);
    QStringList contents;
    for (const QJsonValue &a : annots)
        contents << a.toObject().value(QStringLiteral("contents")).toString();
    contents.sort();
    QCOMPARE(contents, (QStringList{ QStringLiteral("kept and edited"), QStringLiteral("new") }));
    QCOMPARE(firstOn(doc, 0)->annotNum(), keptNumber);
}

void TestSaveAppend::removedThingsLeaveNoTrace_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QByteArray>("secret");
    QTest::newRow("a page") << QStringLiteral("page") << QByteArray("SECRETPAGE");
    QTest::newRow("a note") << QStringLiteral("note") << QByteArray("SECRETNOTE");
    QTest::newRow("a field") << QStringLiteral("field") << QByteArray("SECRETFIELD");
}

void TestSaveAppend::removedThingsLeaveNoTrace()
{
    QFETCH(QString, removed);
    QFETCH(QByteArray, secret);
    const QString path = copyOf(m_packed, QStringLiteral("removed.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // Saved first: the file holds them in an appended update.
    NoteFixtures::addNote(doc, 1, QString::fromLatin1(removed == QLatin1String("note") ? secret : QByteArray("a note")));
    KyFormModel *field = FormPlacing::place(doc, KySignType::FormAddText, QPointF(100, 600), 1);
    QVERIFY(field);
    field->setFieldName(QString::fromLatin1(removed == QLatin1String("field") ? secret : QByteArray("a field")));
    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY(everythingReadable(path).contains(secret));

    if (removed == QLatin1String("page")) {
        doc.deletePage(1, 1);
    } else if (removed == QLatin1String("note")) {
        KySignData *note = firstOn(doc, 1);
        QVERIFY(note);
        doc.deleteSignData(note);
        QCOMPARE(doc.saveDocument(), 0);
    } else {
        const QList<KyFormModel *> fields = FormPlacing::formsOn(doc, 1);
        QCOMPARE(fields.size(), 1);
        doc.deleteFormDataById(fields.first()->objId());
        QCOMPARE(doc.saveDocument(), 0);
    }

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    const QByteArray readable = everythingReadable(path);
    QVERIFY(!readable.isEmpty());
    QVERIFY2(!readable.contains(secret), secret.constData());
    QVERIFY(readable.contains("first keep") && readable.contains("third keep"));
    QCOMPARE(OutsideTools::pageCount(path), removed == QLatin1String("page") ? 2 : 3);
}

void TestSaveAppend::unchangedSaveAsCopiesTheFile()
{
    const QString path = copyOf(m_packed, QStringLiteral("source.pdf"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray hash = OutsideTools::fileHash(path);
    const QString target = QDir(m_dir).filePath(QStringLiteral("copy.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(doc.saveDocumentAs(QUrl::fromLocalFile(target).toString()), 0);
    QCOMPARE(OutsideTools::fileHash(target), hash);
    QCOMPARE(OutsideTools::fileHash(path), hash);
    // No more readable than the file it copies.
    QCOMPARE(int(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);
    // The document follows its copy.
    QCOMPARE(QFileInfo(doc.filePath()), QFileInfo(target));
}

QUILLO_TEST_MAIN(TestSaveAppend)
#include "tst_save_append.moc"
