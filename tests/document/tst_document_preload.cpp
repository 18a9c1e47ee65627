#include "quillotest.h"

#include "kydocument.h"
#include "kydocumentpreload.h"
#include "eventloopwatch.h"
#include "ky_context.h"
#include "pdffixtures.h"

#include <mupdf/pdf.h>

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The outline model's rows as "depth title page", in reading order.
QStringList outlineRows(KyPdfOutlineModel *model, const QModelIndex &parent = QModelIndex())
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        rows << QStringLiteral("%1 %2 %3")
                    .arg(model->data(index, KyPdfOutlineModel::DepthRole).toInt())
                    .arg(model->data(index, KyPdfOutlineModel::TitleRole).toString())
                    .arg(model->data(index, KyPdfOutlineModel::PageRole).toInt());
        rows << outlineRows(model, index);
    }
    return rows;
}

// What the views read of an opened document.
QStringList describe(KyDocument &doc)
{
    QStringList facts;
    facts << QStringLiteral("pages %1").arg(doc.getPageCount());
    for (int page = 0; page < doc.getPageCount(); ++page) {
        const QSizeF size = doc.getPageSize(page);
        facts << QStringLiteral("size %1 %2x%3").arg(page).arg(size.width()).arg(size.height());
    }
    facts << QStringLiteral("max %1x%2").arg(doc.getMaxWidth()).arg(doc.getMaxHeight());
    facts << outlineRows(doc.outlineModel());
    return facts;
}

void stamp(const QString &path, const QByteArray &content, int pages)
{
    QTemporaryDir dir;
    QStringList arguments{ QStringLiteral("create"), QStringLiteral("-o"), path };
    for (int page = 0; page < pages; ++page) {
        const QString contents = dir.filePath(QStringLiteral("page%1.txt").arg(page));
        QFile file(contents);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%%MediaBox 0 0 200 200\n%%Font Helv Helvetica\n");
        file.write(page == pages - 1 ? content : QByteArray("BT /Helv 10 Tf 20 20 Td (plain) Tj ET\n"));
        file.close();
        arguments << contents;
    }
    QCOMPARE(QProcess::execute(QStringLiteral("mutool"), arguments), 0);
}

} // namespace

// The file of the command line is read while the window is made; opening it
// takes that reading over, and must show exactly what a plain open shows.
class TestDocumentPreload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void preloadedOpenShowsWhatAPlainOpenShows_data();
    void preloadedOpenShowsWhatAPlainOpenShows();
    void anotherFileIsOpenedAfresh();
    void aFileChangedSinceIsReadAgain();
    void encryptedFileStillAsksForItsPassword();
    void stampProbeRunsAfterOpening();
    void stampProbeNeverOverwritesWhatWasSet();
    void openingLaterAnswersThroughTheEventQueue_data();
    void openingLaterAnswersThroughTheEventQueue();
    void anOpenGivenUpIsNeverAnswered();
    void aDamagedEncryptedFileIsRenumberedAsItsPasswordOpensIt_data();
    void aDamagedEncryptedFileIsRenumberedAsItsPasswordOpensIt();
    void theSurveyWaitsForABusyEngineBesideTheWindow();

private:
    QTemporaryDir m_dir;
    QString m_plain;
    QString m_outline;
    QString m_locked;
};

void TestDocumentPreload::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(QuilloTest::makePdf(m_plain, 3, QStringLiteral("0 0 300 500")));
    m_outline = m_dir.filePath(QStringLiteral("outline.pdf"));
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_TEST_FIXTURES "/outline.pdf"), m_outline));
    m_locked = m_dir.filePath(QStringLiteral("locked.pdf"));
    QCOMPARE(QProcess::execute(QStringLiteral("qpdf"), { QStringLiteral("--encrypt"), QStringLiteral("user"),
                                                         QStringLiteral("owner"), QStringLiteral("256"),
                                                         QStringLiteral("--"), m_outline, m_locked }),
             0);
}

void TestDocumentPreload::cleanup()
{
    KyDocumentPreload::drop();
}

void TestDocumentPreload::preloadedOpenShowsWhatAPlainOpenShows_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("pages") << QStringLiteral("plain.pdf");
    QTest::newRow("outline") << QStringLiteral("outline.pdf");
}

void TestDocumentPreload::preloadedOpenShowsWhatAPlainOpenShows()
{
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    KyDocument plain(baseContext(), nullptr);
    QCOMPARE(plain.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    const QStringList expected = describe(plain);

    KyDocumentPreload::start(path);
    KyDocument preloaded(baseContext(), nullptr);
    QCOMPARE(preloaded.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(describe(preloaded), expected);
    if (name == QLatin1String("outline.pdf"))
        QVERIFY(expected.size() > 6);
    // A second opening of the same file reads it afresh: the preload served once.
    KyDocument again(baseContext(), nullptr);
    QCOMPARE(again.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(describe(again), expected);
}

void TestDocumentPreload::anotherFileIsOpenedAfresh()
{
    KyDocumentPreload::start(m_outline);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_plain), QString()), 1);
    QCOMPARE(doc.getPageCount(), 3);
    QCOMPARE(doc.getPageSize(0), QSizeF(300, 500));
    QVERIFY(doc.kyGetOutline().isEmpty());
}

void TestDocumentPreload::aFileChangedSinceIsReadAgain()
{
    const QString path = m_dir.filePath(QStringLiteral("changing.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 2));
    KyDocumentPreload::start(path);
    // The file is replaced after the preload began (a later time stamp and
    // another size), before the document opens it.
    QThread::msleep(1100);
    QVERIFY(QFile::remove(path));
    QVERIFY(QuilloTest::makePdf(path, 5, QStringLiteral("0 0 100 100")));
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    QCOMPARE(doc.getPageCount(), 5);
    QCOMPARE(doc.getPageSize(4), QSizeF(100, 100));
}

void TestDocumentPreload::encryptedFileStillAsksForItsPassword()
{
    const QString path = m_locked;
    KyDocumentPreload::start(path);
    KyDocument refused(baseContext(), nullptr);
    QCOMPARE(refused.openDocument(QUrl::fromLocalFile(path), QString()), 0);

    KyDocumentPreload::start(path);
    KyDocument opened(baseContext(), nullptr);
    QCOMPARE(opened.openDocument(QUrl::fromLocalFile(path), QStringLiteral("user")), 2);
    QCOMPARE(opened.getPageCount(), 4);
    QVERIFY(!opened.kyGetOutline().isEmpty());
}

void TestDocumentPreload::stampProbeRunsAfterOpening()
{
    const QString path = m_dir.filePath(QStringLiteral("watermarked.pdf"));
    stamp(path, "/Artifact <</Type /Pagination /Subtype /Watermark>> BDC BT /Helv 30 Tf 50 150 Td (DRAFT) Tj ET EMC\n",
          40);
    KyDocument doc(baseContext(), nullptr);
    QSignalSpy found(&doc, &KyDocument::haveOriginWaterChanged);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // The watermark is on the last page: the probe finds it on its own
    // thread after the open, and says so.
    QVERIFY(found.isEmpty());
    QVERIFY(found.wait(10000));
    QVERIFY(doc.haveOriginWater());
    QVERIFY(!doc.haveOriginHeader());
}

void TestDocumentPreload::stampProbeNeverOverwritesWhatWasSet()
{
    const QString path = m_dir.filePath(QStringLiteral("headed.pdf"));
    stamp(path, "/Artifact <</Type /Pagination /Subtype /Header>> BDC BT /Helv 10 Tf 20 180 Td (Head) Tj ET EMC\n",
          40);
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path), QString()), 1);
    // Setting the flag finishes the probe first, so what is set stays.
    doc.setHaveOriginHeader(false);
    QSignalSpy changed(&doc, &KyDocument::haveOriginHeaderChanged);
    QVERIFY(!changed.wait(1000));
    QVERIFY(!doc.haveOriginHeader());
}

void TestDocumentPreload::openingLaterAnswersThroughTheEventQueue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("preloaded");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("plain") << "plain.pdf" << QString() << false << 1 << QString();
    QTest::newRow("outline, read at start-up") << "outline.pdf" << QString() << true << 1 << QString();
    QTest::newRow("another file read at start-up") << "plain.pdf" << QString() << false << 1 << QString();
    QTest::newRow("no password") << "locked.pdf" << QString() << false << 0 << QString();
    QTest::newRow("open password, read at start-up") << "locked.pdf" << "user" << true << 2 << QString();
    QTest::newRow("no PDF") << "letter.pdf" << QString() << false << -1 << "不是 PDF 文件";
    QTest::newRow("missing") << "missing.pdf" << QString() << false << -1 << "无法打开文档";
}

// The window's open returns at once and answers once, through the event
// queue, with what the waiting open gives, and the document then shows what
// a waiting open shows.
void TestDocumentPreload::openingLaterAnswersThroughTheEventQueue()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, preloaded);
    QFETCH(int, result);
    QFETCH(QString, refusal);

    const QString path = m_dir.filePath(name);
    if (name == QLatin1String("letter.pdf")) {
        QFile letter(path);
        QVERIFY(letter.open(QIODevice::WriteOnly));
        letter.write(QByteArray("Dear reader, this is no PDF.\n").repeated(50));
    }
    const QUrl url = QUrl::fromLocalFile(path);
    KyDocument waited(baseContext(), nullptr);
    QCOMPARE(waited.openDocument(url, password, true), result);
    QStringList expected;
    if (result > 0) {
        waited.settleOpen();
        expected = describe(waited);
    }

    if (preloaded)
        KyDocumentPreload::start(path);
    else if (QTest::currentDataTag() == QLatin1String("another file read at start-up"))
        KyDocumentPreload::start(m_outline);
    KyDocument doc(baseContext(), nullptr);
    QSignalSpy finished(&doc, &KyDocument::openFinished);
    doc.openDocumentLater(url, password);
    QVERIFY(doc.openPending());
    QCOMPARE(finished.count(), 0);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toUrl(), url);
    QCOMPARE(finished.at(0).at(1).toInt(), result);
    QVERIFY(!doc.openPending());
    QCOMPARE(doc.isOpened(), result > 0);
    QCOMPARE(doc.openRefusal(), refusal);
    if (result > 0) {
        doc.settleOpen();
        QCOMPARE(describe(doc), expected);
    }
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
}

// An open given up before the file was read (another open, the tab closed,
// the document gone, the program ending) is never answered, and what was read
// for it is let go.
void TestDocumentPreload::anOpenGivenUpIsNeverAnswered()
{
    const QUrl plain = QUrl::fromLocalFile(m_plain);
    const QUrl outline = QUrl::fromLocalFile(m_outline);
    {
        KyDocument doc(baseContext(), nullptr);
        QSignalSpy finished(&doc, &KyDocument::openFinished);
        doc.openDocumentLater(plain, QString());
        doc.openDocumentLater(outline, QString());
        QVERIFY(finished.wait(30000));
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toUrl(), outline);
        QVERIFY(!doc.kyGetOutline().isEmpty());

        doc.openDocumentLater(plain, QString());
        doc.closeDocument();
        QVERIFY(!doc.openPending());
        QVERIFY(!finished.wait(500));
        QCOMPARE(finished.count(), 1);

        // A file read at start-up and given up with its document.
        KyDocumentPreload::start(m_plain);
        doc.openDocumentLater(plain, QString());
    }
    QTest::qWait(500);

    auto *doc = new KyDocument(baseContext(), nullptr);
    QSignalSpy finished(doc, &KyDocument::openFinished);
    doc->openDocumentLater(plain, QString());
    // Ending the program while the file is read waits for the read and drops it.
    KyDocumentPreload::drop();
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    delete doc;
}

void TestDocumentPreload::aDamagedEncryptedFileIsRenumberedAsItsPasswordOpensIt_data()
{
    QTest::addColumn<bool>("later");
    QTest::addColumn<bool>("preloaded");
    QTest::newRow("waiting open") << false << false;
    QTest::newRow("waiting open, read at start-up") << false << true;
    QTest::newRow("open later") << true << false;
    QTest::newRow("open later, read at start-up") << true << true;
}

// A damaged file encrypted with keys made from each object's number, whose
// repair finds an object numbered in the millions, is renumbered on the
// reading thread once its password opens it: the document the window is handed
// holds a table of a few entries, not of millions. What start-up read without
// the password is read again with it.
void TestDocumentPreload::aDamagedEncryptedFileIsRenumberedAsItsPasswordOpensIt()
{
    QFETCH(bool, later);
    QFETCH(bool, preloaded);
    const QString path = m_dir.filePath(QStringLiteral("damaged-rc4.pdf"));
    if (!QFile::exists(path)) {
        QVERIFY(PdfFixtures::encrypt(m_outline, path, QStringLiteral("user"), QStringLiteral("owner"), 128));
        // A string in it: the older encryption's keys keep its number.
        QVERIFY(PdfFixtures::damage(path, "<< /Junk (stray) >>"));
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (preloaded)
        KyDocumentPreload::start(path);
    KyDocument doc(baseContext(), nullptr);
    if (later) {
        QSignalSpy finished(&doc, &KyDocument::openFinished);
        doc.openDocumentLater(url, QStringLiteral("user"));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.at(0).at(1).toInt(), 2);
    } else {
        QCOMPARE(doc.openDocument(url, QStringLiteral("user")), 2);
    }
    doc.settleOpen();
    QCOMPARE(doc.getPageCount(), 4);
    QVERIFY(!doc.kyGetOutline().isEmpty());
    QMutexLocker engine(&doc.engineMutex());
    pdf_document *pdf = pdf_document_from_fz_document(doc.engineContext(), doc.engineDocument());
    QVERIFY(pdf);
    const int objects = pdf_xref_len(doc.engineContext(), pdf);
    QVERIFY2(objects < 1000, qPrintable(QStringLiteral("%1 entries in the table").arg(objects)));
}

// The survey of a file just opened is applied once the engine is free: while
// another thread holds the document's engine for long (as recording a page of
// a hundred thousand notes does), the window goes on answering, and the
// survey is applied as soon as the engine is let go.
void TestDocumentPreload::theSurveyWaitsForABusyEngineBesideTheWindow()
{
    KyDocument doc(baseContext(), nullptr);
    QCOMPARE(doc.openDocument(QUrl::fromLocalFile(m_plain), QString(), true), 1);
    QVERIFY(doc.surveyPending());
    QSignalSpy settled(&doc, &KyDocument::openSettled);
    std::atomic<bool> held { false };
    std::atomic<bool> release { false };
    std::thread holder([&] {
        QMutexLocker engine(&doc.engineMutex());
        held = true;
        // A window that waited for the engine would never let it go: the
        // holder gives up after a while, and the watch tells.
        const QDeadlineTimer limit(60000);
        while (!release && !limit.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    const auto letGo = qScopeGuard([&] {
        release = true;
        if (holder.joinable())
            holder.join();
    });
    // Held before the survey's call can come through the event queue.
    while (!held)
        std::this_thread::yield();
    EventLoopWatch watch;
    watch.setPhase(QStringLiteral("the survey's result with the engine busy"));
    QVERIFY(QTest::qWaitFor([&] { return doc.surveyRead(); }, 60000));
    // The survey's call comes through the event queue and finds the engine
    // busy, again and again.
    const int ticks = watch.ticks();
    QVERIFY(QTest::qWaitFor([&] { return watch.ticks() > ticks + 50; }, 60000));
    QCOMPARE(settled.count(), 0);
    QVERIFY(doc.surveyPending());
    release = true;
    holder.join();
    QVERIFY(settled.count() == 1 || settled.wait(60000));
    QVERIFY(!doc.surveyPending());
    QCOMPARE(doc.getPageCount(), 3);
    EventLoopWatch::settle();
    qInfo("%s", qPrintable(watch.verdict()));
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
}

QUILLO_TEST_MAIN(TestDocumentPreload)
#include "tst_document_preload.moc"
