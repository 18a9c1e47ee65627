/*
 * Saves documents through KyDocument and judges the result from outside, reading the written file
 * with other tools and comparing hashes where it must not change. A test copies a two-page PDF
 * into its own folder, opens it, changes KySignData items, saves, and looks at the file, the
 * folder and the items still held. The return value tells the cases apart: 0 for success, -1 for
 * nothing pending, no sign-in or a declined password, -9 for a failed write, -10 for a missing
 * target folder. Dialogs are answered by a responder set before the save.
 */
#include "quillotest.h"

#include "configuredservice.h"
#include "kynetworkmanager.h"
#include "annotdump.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "logcapture.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "ky_context.h"
#include "outsidetools.h"
#include "pdfcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {
// Does by hand what a new annotation needs before a save: type, page, page size, rectangle in page
// points, author and a temporary number. The page index counts from 0.
KySignData *addItem(KyDocument &doc, int page, KySignType::Type type, const QRectF &rect)
{
    KySignData *item = doc.createSignData();
    item->setSignType(type);
    item->setPageNumber(page);
    item->setPageSize(doc.getPageSize(page));
    item->setRectInPDF(rect);
    item->setAuthor(QStringLiteral("tester"));
    // A new annotation has no object number yet, so its replies are filed under this one. It is
    // the clock in milliseconds plus page and x, so page 1 at x 50 adds 1050; its size keeps it
    // far from the small object numbers of these files.
    item->setTmpAnnotNum(QDateTime::currentMSecsSinceEpoch() + page * 1000 + int(rect.x()));
    doc.insertSignData(page, item);
    return item;
}

KySignData *addRectangle(KyDocument &doc, KySignType::Type type = KySignType::AnnotRectData)
{
    KySignData *item = addItem(doc, 0, type, QRectF(10, 20, 100, 50));
    item->setThickness(4);
    item->setBorderColor(QStringLiteral("#FF0000"));
    item->setAlpha(1.0f);
    return item;
}

// Every entry of a folder but the given files: what a save left behind.
QStringList leftovers(const QString &dir, const QStringList &expected)
{
    // Hidden entries and folders are listed too, so a temporary file with a leading dot or a
    // half-made folder counts as left behind.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : expected)
        names.removeAll(name);
    return names;
}

// The normal appearance stream of the first annotation of page 1.
QString appearanceOfFirst(const QString &path)
{
    // Latin-1 maps each of the 256 byte values to one character, so a stream of any bytes can
    // travel as a JSON string. The list around it gives the JSON an array at the top, from which
    // the text is taken below.
    return PdfCheck::pikepdf(QStringLiteral("import sys, json, pikepdf\n"
                                            "pdf = pikepdf.open(sys.argv[1])\n"
                                            "a = pdf.pages[0].Annots[0]\n"
                                            "print(json.dumps([a.AP.N.read_bytes().decode('latin-1')]))\n"),
                             path)
        .toArray()
        .first()
        .toString();
}

QList<double> rectOf(const QJsonObject &annot)
{
    QList<double> values;
    // Rounded to hundredths so that the lists can be compared exactly: 771.998 becomes 772.
    for (const QJsonValue &v : annot.value(QStringLiteral("rect")).toArray())
        values.append(qRound(v.toDouble() * 100) / 100.0);
    return values;
}
} // namespace

// Saving a document: what the file holds afterwards, checked with pikepdf, qpdf
// and poppler; failures leave the file as it was and a retry writes once.
class TestSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shapesLandWhereTheyWereDrawn_data();
    void shapesLandWhereTheyWereDrawn();
    void noteWithRepliesPointsThemAtIt();
    void repliesWithoutTheirAnnotationAreDropped();
    void repliesFollowTheirNewAnnotationThroughAFailedSave();
    void editedAndDeletedAnnotationsChangeTheFile();
    void nothingPendingLeavesTheFileAlone();
    void saveAsIntoAMissingFolderFailsCleanly();
    void failedWriteLeavesFileAndRetryWritesOnce();
    void failedWriterKeepsTheEdit();
    void signInGateStandsWithAService();
    void editPasswordIsAskedBeforeSaving();

private:
    QString freshCopy(const QString &name);

    QTemporaryDir m_root;
    QString m_a4;
    QString m_dir;
    // Counts the runs of init, which come once per data row as well as once per test, so two rows
    // of one test get different folders.
    int m_serial = 0;
};

void TestSave::initTestCase()
{
    initBaseContext();
    QVERIFY(m_root.isValid());
    m_a4 = m_root.filePath(QStringLiteral("a4.pdf"));
    // The second page is needed by the test that puts a circle on page index 1.
    QVERIFY(QuilloTest::makePdf(m_a4, 2));
}

void TestSave::init()
{
    // Set again before each test because the sign-in test ends with an empty token.
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    m_dir = m_root.filePath(QStringLiteral("case%1").arg(++m_serial));
    QVERIFY(QDir().mkpath(m_dir));
}

void TestSave::cleanup()
{
    // Runs after a failed check too. The responders hold references to local variables of the test
    // that set them, so none may stay in place once that test has returned.
    KyModal::setResponder({});
    qunsetenv("QUILLO_API_BASE");
}

QString TestSave::freshCopy(const QString &name)
{
    const QString path = QDir(m_dir).filePath(name);
    // QFile::copy does not overwrite, so an older file of that name has to go first.
    QFile::remove(path);
    if (!QFile::copy(m_a4, path))
        return {};
    // The copy takes over the permissions of its source; the owner must be able to write for a
    // save in place. A failed copy gives an empty path instead.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void TestSave::shapesLandWhereTheyWereDrawn_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("subtype");
    QTest::addColumn<QList<double>>("rect");
    // PDF counts y from the bottom, the item from the top. On a page 842 points high the rectangle
    // at y 20, 50 high, reaches from 842 - 20 - 50 = 772 up to 842 - 20 = 822. With a border of 4,
    // half of it takes the ellipse below down to 770.
    QTest::newRow("rectangle") << int(KySignType::AnnotRectData) << "Square" << QList<double>{10, 772, 110, 822};
    // The ellipse's box reaches half the border lower.
    QTest::newRow("ellipse") << int(KySignType::AnnotCircleData) << "Circle" << QList<double>{10, 770, 110, 822};
}

void TestSave::shapesLandWhereTheyWereDrawn()
{
    QFETCH(int, type);
    QFETCH(QString, subtype);
    QFETCH(QList<double>, rect);
    const QString path = freshCopy(QStringLiteral("shape.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    addRectangle(doc, KySignType::Type(type))->setFillColor(QStringLiteral("#00FF00"));
    QSignalSpy saved(&doc, &KyDocument::saveChanged);

    QCOMPARE(doc.saveDocument(), 0);
    QVERIFY(saved.count() >= 1);
    // A save that writes through a temporary file must have removed it or renamed it into place by
    // now.
    QCOMPARE(leftovers(m_dir, { QStringLiteral("shape.pdf") }), QStringList());
    QVERIFY(PdfCheck::qpdfClean(path));

    const QJsonArray annots = AnnotDump::annotations(path);
    QCOMPARE(annots.size(), 1);
    const QJsonObject annot = annots.first().toObject();
    QCOMPARE(annot.value(QStringLiteral("subtype")).toString(), QLatin1Char('/') + subtype);
    QCOMPARE(rectOf(annot), rect);
    QCOMPARE(annot.value(QStringLiteral("bw")).toDouble(), 4.0);
    // The red part of #FF0000, which the file holds as 1 on a scale from 0 to 1.
    QCOMPARE(annot.value(QStringLiteral("c")).toArray().first().toDouble(), 1.0);
    // Its appearance is filled with the interior colour.
    const QString appearance = appearanceOfFirst(path);
    // Upper-case RG sets the stroke colour and lower-case rg the fill colour, so the two checks
    // cover the border and the inside.
    QVERIFY(appearance.contains(QStringLiteral(" RG")));
    QVERIFY2(appearance.contains(QStringLiteral("0 1 0 rg")), qPrintable(appearance));

    // The document shows the saved object with its number, no longer pending.
    const QObjectList items = doc.getSignDataWithPage(0);
    // The items are fetched again after the save instead of using the pointer addRectangle
    // returned: what counts is the object the document shows now.
    QCOMPARE(items.size(), 1);
    auto *item = qobject_cast<KySignData *>(items.first());
    QCOMPARE(item->annotNum(), annot.value(QStringLiteral("num")).toInt());
    QVERIFY(!item->hasEdit());
    QVERIFY(!doc.haveSignData());

    // And so does the file opened afresh.
    KyDocument reopened(baseContext(), nullptr);
    QCOMPARE(reopened.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    const QObjectList again = reopened.getSignDataWithPage(0);
    QCOMPARE(again.size(), 1);
    auto *loaded = qobject_cast<KySignData *>(again.first());
    QCOMPARE(int(loaded->signType()), type);
    QCOMPARE(loaded->annotNum(), item->annotNum());
    QCOMPARE(loaded->thickness(), 4);
    QVERIFY(!loaded->hasEdit());
}

void TestSave::noteWithRepliesPointsThemAtIt()
{
    const QString path = freshCopy(QStringLiteral("note.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KySignData *note = addItem(doc, 0, KySignType::AnnotData, QRectF(100, 100, 20, 20));
    note->setFillColor(QStringLiteral("#FFD700"));
    note->setContent(QStringLiteral("the note"));
    for (const QString &text : { QStringLiteral("first reply"), QStringLiteral("第二个回复") }) {
        KySignData *reply = doc.createSignData();
        reply->setSignType(KySignType::AnnotData);
        reply->setPageNumber(0);
        reply->setContent(text);
        reply->setAuthor(QStringLiteral("replier"));
        // Replies are not inserted as items of the page; they hang on the temporary number of
        // their note until the save knows its real one.
        doc.insertReplySignData(note->tmpAnnotNum(), reply);
    }

    QCOMPARE(doc.saveDocument(), 0);
    const QJsonArray texts = AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text"));
    // The note and its two replies are all Text annotations; the reply link alone tells them
    // apart.
    QCOMPARE(texts.size(), 3);
    int noteNum = 0;
    QStringList replies;
    for (const QJsonValue &v : texts) {
        const QJsonObject a = v.toObject();
        // A missing link reads as 0, which is no valid object number in a PDF, so 0 marks the note
        // itself. The note is looked for in a pass of its own because the replies may come before
        // it in the file.
        if (a.value(QStringLiteral("irt")).toInt() == 0) {
            QCOMPARE(a.value(QStringLiteral("contents")).toString(), QStringLiteral("the note"));
            noteNum = a.value(QStringLiteral("num")).toInt();
        }
    }
    QVERIFY(noteNum > 0);
    for (const QJsonValue &v : texts) {
        const QJsonObject a = v.toObject();
        if (a.value(QStringLiteral("irt")).toInt() != 0) {
            QCOMPARE(a.value(QStringLiteral("irt")).toInt(), noteNum);
            replies << a.value(QStringLiteral("contents")).toString();
        }
    }
    QCOMPARE(replies.size(), 2);
    QVERIFY(replies.contains(QStringLiteral("第二个回复")));

    // The reloaded document files both replies under the note's number.
    QCOMPARE(doc.getRepliesSignDataWithAnnotNum(noteNum, 0).size(), 2);
    // Replies do not count among the items of the page, so the note stands alone here.
    QCOMPARE(doc.getSignDataWithPage(0).size(), 1);
}

void TestSave::repliesWithoutTheirAnnotationAreDropped()
{
    const QString path = freshCopy(QStringLiteral("orphans.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // Gives the save something it can write, so that dropping the replies shows as one annotation
    // and not as a save with nothing to do.
    addRectangle(doc);
    // A reply to a new annotation that was removed, and one to an object that is
    // no annotation of the page.
    for (qint64 key : { qint64(1234567890123), qint64(2) }) {
        KySignData *reply = doc.createSignData();
        reply->setSignType(KySignType::AnnotData);
        reply->setPageNumber(0);
        reply->setContent(QStringLiteral("orphan"));
        doc.insertReplySignData(key, reply);
    }
    // Replies that cannot be attached do not make the save fail.
    QCOMPARE(doc.saveDocument(), 0);
    const QJsonArray annots = AnnotDump::annotations(path);
    QCOMPARE(annots.size(), 1);
    QCOMPARE(annots.first().toObject().value(QStringLiteral("subtype")).toString(), QStringLiteral("/Square"));
}

// The save files a new annotation's replies under the number it was written
// with; a save that fails gives them back to the annotation, so the retry
// writes them under the number it gets then.
void TestSave::repliesFollowTheirNewAnnotationThroughAFailedSave()
{
    const QString path = freshCopy(QStringLiteral("retry-replies.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    KySignData *note = addItem(doc, 0, KySignType::AnnotData, QRectF(100, 100, 20, 20));
    note->setFillColor(QStringLiteral("#FFD700"));
    note->setContent(QStringLiteral("the note"));
    // Kept as a value, so the checks after the failed save do not need the note object.
    const qint64 key = note->tmpAnnotNum();
    KySignData *reply = doc.createSignData();
    reply->setSignType(KySignType::AnnotData);
    reply->setPageNumber(0);
    reply->setContent(QStringLiteral("the reply"));
    doc.insertReplySignData(key, reply);
    KyModal::setResponder([](QDialog &) { return int(QMessageBox::Ok); });

    LogCapture::install();
    // By default this signal ends the process when a file grows past the limit. Ignored, it lets
    // the write return the error EFBIG, which the save can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so a process without special rights
    // may raise the soft one again afterwards.
    small.rlim_cur = 200;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int failed = doc.saveDocument();
    // Lifted before anything is judged: a failed check leaves the function at once, and the limit
    // would then hold for the tests that follow.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    const QString log = LogCapture::text();
    LogCapture::uninstall();
    QCOMPARE(failed, -9);
    // Proves that the save had come as far as moving the reply. Without this, the next check would
    // also pass if the save had failed before touching it.
    QVERIFY2(log.contains(QStringLiteral("[updateReplyAnnotNum] Moved replies from tmpAnnotNum %1").arg(key)),
             qPrintable(log));
    QCOMPARE(doc.getRepliesSignDataWithAnnotNum(key, 0).size(), 1);

    QCOMPARE(doc.saveDocument(), 0);
    int noteNum = 0;
    // Starts at a value different from the 0 of noteNum, so the two cannot match when neither
    // annotation is found.
    int irt = -1;
    for (const QJsonValue &v : AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text"))) {
        const QJsonObject a = v.toObject();
        if (a.value(QStringLiteral("contents")).toString() == QStringLiteral("the note"))
            noteNum = a.value(QStringLiteral("num")).toInt();
        else if (a.value(QStringLiteral("contents")).toString() == QStringLiteral("the reply"))
            irt = a.value(QStringLiteral("irt")).toInt();
    }
    QVERIFY(noteNum > 0);
    QCOMPARE(irt, noteNum);
    QVERIFY(PdfCheck::qpdfClean(path));
}

void TestSave::editedAndDeletedAnnotationsChangeTheFile()
{
    const QString path = freshCopy(QStringLiteral("edit.pdf"));
    {
        // The first document lives only in this block, so the one opened after it has to get both
        // annotations from the file.
        KyDocument doc(baseContext(), nullptr);
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
        addRectangle(doc);
        KySignData *circle = addItem(doc, 1, KySignType::AnnotCircleData, QRectF(50, 50, 40, 40));
        circle->setThickness(2);
        circle->setBorderColor(QStringLiteral("#00FF00"));
        QCOMPARE(doc.saveDocument(), 0);
    }
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // value(0) gives null for an empty list, which the check below reports, where first() would
    // not be allowed.
    auto *square = qobject_cast<KySignData *>(doc.getSignDataWithPage(0).value(0));
    auto *circle = qobject_cast<KySignData *>(doc.getSignDataWithPage(1).value(0));
    QVERIFY(square && circle);
    const int squareNum = square->annotNum();
    QVERIFY(squareNum > 0);
    square->setBorderColor(QStringLiteral("#0000FF"));
    square->setThickness(6);
    square->setRectInPDF(QRectF(200, 300, 50, 60));
    // The edit is flagged by hand after the new values are set; the save goes by this flag to find
    // what is pending.
    square->setHasEdit(true);
    circle->setHasEdit(true);
    // A deletion is a mark on an item that is still there; the annotation leaves the file with the
    // save.
    circle->setHasDelete(true);
    QVERIFY(doc.haveSignData());
    QCOMPARE(doc.saveDocument(), 0);

    const QJsonArray annots = AnnotDump::annotations(path);
    QCOMPARE(annots.size(), 1);
    const QJsonObject a = annots.first().toObject();
    // The number is unchanged, so the existing object was updated rather than replaced by a new
    // one.
    QCOMPARE(a.value(QStringLiteral("num")).toInt(), squareNum);
    // From y 300 and height 60 on the 842-point page: 842 - 300 - 60 = 482 at the bottom and 842 -
    // 300 = 542 at the top.
    QCOMPARE(rectOf(a), (QList<double>{200, 482, 250, 542}));
    QCOMPARE(a.value(QStringLiteral("bw")).toDouble(), 6.0);
    const QJsonArray c = a.value(QStringLiteral("c")).toArray();
    QCOMPARE(c.size(), 3);
    // #0000FF is stored as 0 0 1, so the third part is full and the first is zero.
    QCOMPARE(c.at(2).toDouble(), 1.0);
    QCOMPARE(c.at(0).toDouble(), 0.0);
    // Its appearance was drawn again in the new colour and width.
    const QString appearance = appearanceOfFirst(path);
    QVERIFY2(appearance.contains(QStringLiteral("0 0 1 RG")) && appearance.contains(QStringLiteral("6 w")),
             qPrintable(appearance));
    QVERIFY(PdfCheck::qpdfClean(path));
}

void TestSave::nothingPendingLeavesTheFileAlone()
{
    const QString path = freshCopy(QStringLiteral("untouched.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // Not an error the user has to see: there was nothing to write, and the equal hash shows that
    // the file was not rewritten either.
    QCOMPARE(doc.saveDocument(), -1);
    QCOMPARE(OutsideTools::fileHash(path), before);
}

void TestSave::saveAsIntoAMissingFolderFailsCleanly()
{
    const QString path = freshCopy(QStringLiteral("source.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    addRectangle(doc);

    const QString missing = QDir(m_dir).filePath(QStringLiteral("no/such/folder/out.pdf"));
    QCOMPARE(doc.saveDocumentAs(QUrl::fromLocalFile(missing).toString()), -10);
    QCOMPARE(doc.saveAsPath(), QString());
    QCOMPARE(OutsideTools::fileHash(path), before);
    // The list covers folders as well, so this also shows that the missing path was not created
    // along the way.
    QCOMPARE(leftovers(m_dir, { QStringLiteral("source.pdf") }), QStringList());
    QVERIFY(doc.haveSignData());

    // A retry to a folder that exists writes the rectangle once.
    const QString target = QDir(m_dir).filePath(QStringLiteral("target.pdf"));
    QCOMPARE(doc.saveDocumentAs(QUrl::fromLocalFile(target).toString()), 0);
    // A save as writes to the target alone; the source keeps its bytes although the rectangle was
    // drawn on it.
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(AnnotDump::annotations(target).size(), 1);
    QCOMPARE(leftovers(m_dir, { QStringLiteral("source.pdf"), QStringLiteral("target.pdf") }), QStringList());
    QVERIFY(!doc.haveSignData());
    // The document shows the object it wrote, with its number.
    const QObjectList items = doc.getSignDataWithPage(0);
    QCOMPARE(items.size(), 1);
    QCOMPARE(qobject_cast<KySignData *>(items.first())->annotNum(),
             AnnotDump::annotations(target).first().toObject().value(QStringLiteral("num")).toInt());
}

void TestSave::failedWriteLeavesFileAndRetryWritesOnce()
{
    const QString path = freshCopy(QStringLiteral("full.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    addRectangle(doc);
    // Collects the text of each message box. Comparing the whole list later proves both the
    // wording and that the user was told exactly once.
    QStringList boxes;
    KyModal::setResponder([&boxes](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Ok);
    });

    // A disk that takes no more bytes: the write fails part-way, as root too.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 200;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int failed = doc.saveDocument();
    // The limit counts for the whole process, so it is restored before the checks read files and
    // start other programs.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

    QCOMPARE(failed, -9);
    // The reason is named: here the system's words for the size limit.
    QCOMPARE(boxes, QStringList{ QStringLiteral("文件保存失败: %1").arg(QString::fromUtf8(strerror(EFBIG))) });
    QCOMPARE(OutsideTools::fileHash(path), before);
    // The part that was written before the limit struck is gone too.
    QCOMPARE(leftovers(m_dir, { QStringLiteral("full.pdf") }), QStringList());
    QVERIFY(doc.haveSignData());

    QCOMPARE(doc.saveDocument(), 0);
    const QJsonArray annots = AnnotDump::annotations(path);
    // A single rectangle: the failed attempt left nothing behind that the retry would write a
    // second time.
    QCOMPARE(annots.size(), 1);
    QVERIFY(PdfCheck::qpdfClean(path));
}

// An edit the engine cannot write fails the whole save: the file is not
// touched, the other edits and this one stay pending, and the user is told.
void TestSave::failedWriterKeepsTheEdit()
{
    const QString path = freshCopy(QStringLiteral("refused.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    addRectangle(doc);
    // A box the shape writer refuses: no finite geometry.
    KySignData *broken = addRectangle(doc);
    // Only the position is spoiled, after the item was set up like a good one, so the refusal can
    // be traced to the geometry.
    broken->setRectInPDF(QRectF(qQNaN(), 20, 100, 50));
    QStringList boxes;
    KyModal::setResponder([&boxes](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            boxes << box->text();
        return int(QMessageBox::Ok);
    });
    // Page index 0 appears as page 1 in the message below.
    QCOMPARE(doc.saveDocument(), -9);
    // The message names the edit that could not be written.
    QCOMPARE(boxes, QStringList{ QStringLiteral("有编辑内容无法写入文件，文件未保存，编辑内容已保留：第 1 页的注释") });
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(leftovers(m_dir, { QStringLiteral("refused.pdf") }), QStringList());
    QVERIFY(doc.haveSignData());
    // Both rectangles are still on the page, the good one included, because a save writes all of
    // its edits or none.
    QCOMPARE(doc.getSignDataWithPage(0).size(), 2);

    // Without the broken edit the other one is written, once.
    doc.removeSignData(broken);
    QCOMPARE(doc.saveDocument(), 0);
    QCOMPARE(AnnotDump::annotations(path).size(), 1);
    QVERIFY(PdfCheck::qpdfClean(path));
}

void TestSave::signInGateStandsWithAService()
{
    const QString path = freshCopy(QStringLiteral("gate.pdf"));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    addRectangle(doc);
    // The signal stands for the request to sign in; its count shows how often the user was asked.
    QSignalSpy asked(KyAppSettings::instance(), &KyAppSettings::openPreferenceMenu);
    {
        // Has to be a named object: it lasts to the end of the block, while an unnamed one would
        // be destroyed at the end of its own statement, before the save.
        const ConfiguredService nobodySignedIn;
        QCOMPARE(doc.saveDocument(), -1);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(OutsideTools::fileHash(path), before);
        // The same pending rectangle is saved after the sign-in, so the refused attempt did not
        // lose it.
        KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
        QCOMPARE(doc.saveDocument(), 0);
        QCOMPARE(asked.count(), 1);
    }

    // With no web service configured there is nobody to sign in with: the
    // program works locally and saves.
    QVERIFY(KyNetworkManager::instance()->productBaseUrl().isEmpty());
    // No token from here on, so a save that succeeds cannot owe it to the sign-in above.
    KyAppSettings::instance()->user()->setToken(QString());
    addRectangle(doc);
    // Taken after the second rectangle was added but before its save, so a different hash later
    // can come only from that save.
    const QByteArray signedInSave = OutsideTools::fileHash(path);
    QCOMPARE(doc.saveDocument(), 0);
    QCOMPARE(asked.count(), 1);
    QVERIFY(OutsideTools::fileHash(path) != signedInSave);
}

void TestSave::editPasswordIsAskedBeforeSaving()
{
    const QString plain = freshCopy(QStringLiteral("plain.pdf"));
    const QString path = QDir(m_dir).filePath(QStringLiteral("protected.pdf"));
    // The user password is empty and the owner password is not: anyone can open the file, but
    // changing it takes the password.
    QVERIFY(OutsideTools::encryptPdf(plain, path, QString(), QStringLiteral("owner-pw")));
    const QByteArray before = OutsideTools::fileHash(path);
    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), QString()) > 0);
    QVERIFY(doc.haveEditPWD());
    // Drawing is possible without the password; the question comes with the save.
    addRectangle(doc);

    int asked = 0;
    KyModal::setResponder([&asked](QDialog &) {
        ++asked;
        // Stands for a user who closes the password dialog. The save then gives up with -1, after
        // one question and with the file as it was.
        return int(QDialog::Rejected);
    });
    QCOMPARE(doc.saveDocument(), -1);
    QCOMPARE(asked, 1);
    QCOMPARE(OutsideTools::fileHash(path), before);
}

QUILLO_TEST_MAIN(TestSave)
#include "tst_save.moc"
