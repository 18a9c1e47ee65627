#include "quillotest.h"

#include "documentaccess.h"
#include "imagerenderworker.h"
#include "outsidetools.h"
#include "ky_context.h"
#include "kydocument.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"

#include <QDeadlineTimer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

// Page texts are kept for the pages used last only, so reading a long document
// does not grow the memory page after page; a page shown again gets its text back.
class TestPageTextBound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyRecentPagesKeepTheirText();
    void aPageUsedAgainStays();
    void aShownPageGetsItsTextBack();
    void textGoneBeforeTheNextPaintIsAskedForAgain();
    void textDroppedWhileQueuedIsTakenWhenAskedFor();
    void textTakenOnAnotherThreadIsAnnouncedOnTheDocumentsThread();
    void textReadAndDroppedOnSeveralThreadsIsAlwaysWhole();

private:
    KyDocument *open();
    // An item of the page, small, alone in the window, which is shown.
    static PdfImageItem *showPage(QQuickWindow &window, KyDocument *doc, int page);

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<QObject> m_owner = std::make_unique<QObject>();
};

void TestPageTextBound::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_path = m_dir.filePath(QStringLiteral("many.pdf"));
    QVERIFY(QuilloTest::makePdf(m_path, KyDocument::kPageTextLimit + 12));
}

KyDocument *TestPageTextBound::open()
{
    return RenderFixtures::open(m_path, m_owner.get());
}

PdfImageItem *TestPageTextBound::showPage(QQuickWindow &window, KyDocument *doc, int page)
{
    window.resize(300, 300);
    window.show();
    auto *item = new PdfImageItem(window.contentItem());
    item->setDocument(doc);
    item->setPageNumber(page);
    item->setSize(doc->getPageSize(page) * 0.3);
    return item;
}

void TestPageTextBound::onlyRecentPagesKeepTheirText()
{
    KyDocument *doc = open();
    QVERIFY(doc);
    const int pages = doc->getPageCount();
    for (int page = 0; page < pages; ++page)
        QVERIFY(!doc->renderPageToImage(page, 1.0, false, 60, 80, 0, 0, 60, 80).isNull());
    doc->waitForCacheWrites();
    for (int page = 0; page < pages; ++page)
        QCOMPARE(doc->hasPageText(page), page >= pages - KyDocument::kPageTextLimit);

    // A page let go is extracted again on demand, and announced.
    QSignalSpy loaded(doc, &KyDocument::pageTextLoaded);
    doc->ensurePageText(0);
    QVERIFY(doc->hasPageText(0));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().toInt(), 0);
    QVERIFY(!doc->pageText(0).isEmpty());
    // ... and one more of the old ones goes.
    QVERIFY(!doc->hasPageText(pages - KyDocument::kPageTextLimit));
    doc->ensurePageText(0);
    QCOMPARE(loaded.size(), 1);
}

void TestPageTextBound::aPageUsedAgainStays()
{
    KyDocument *doc = open();
    QVERIFY(doc);
    const int pages = doc->getPageCount();
    QVERIFY(!doc->renderPageToImage(0, 1.0, false, 60, 80, 0, 0, 60, 80).isNull());
    for (int page = 1; page < pages; ++page) {
        QVERIFY(!doc->renderPageToImage(page, 1.0, false, 60, 80, 0, 0, 60, 80).isNull());
        // The page a selection works on is read all along.
        QVERIFY(!doc->pageText(0).isEmpty());
    }
    QVERIFY(doc->hasPageText(0));
    QVERIFY(!doc->hasPageText(1));
}

void TestPageTextBound::aShownPageGetsItsTextBack()
{
    KyDocument *doc = open();
    QVERIFY(doc);
    QQuickWindow window;
    PdfImageItem *item = showPage(window, doc, 3);
    // The whole page renders (and its text follows); drop the text as the bound would.
    window.grabWindow();
    QTRY_COMPARE(ImageRenderWorker::finishedJobs(), ImageRenderWorker::postedJobs());
    QCoreApplication::processEvents();
    QSignalSpy loaded(doc, &KyDocument::pageTextLoaded);
    doc->clearPageText();
    item->update();
    window.grabWindow();
    QTRY_VERIFY(doc->hasPageText(3));
    QTRY_COMPARE(loaded.size(), 1);
    delete item;
}

void TestPageTextBound::textGoneBeforeTheNextPaintIsAskedForAgain()
{
    KyDocument *doc = open();
    QVERIFY(doc);
    QQuickWindow window;
    PdfImageItem *item = showPage(window, doc, 5);
    // The paint asks for the page and its text. Both come, and the text goes
    // again, before the item paints once more: as on a busy machine, where the
    // answers wait in the queue while other pages push the text out.
    window.grabWindow();
    QDeadlineTimer deadline(20000);
    while (ImageRenderWorker::finishedJobs() != ImageRenderWorker::postedJobs() && !deadline.hasExpired())
        QThread::msleep(5);
    QCOMPARE(ImageRenderWorker::finishedJobs(), ImageRenderWorker::postedJobs());
    QVERIFY(doc->hasPageText(5));
    doc->clearPageText();
    QSignalSpy loaded(doc, &KyDocument::pageTextLoaded);
    QCoreApplication::processEvents();
    item->update();
    window.grabWindow();
    QTRY_VERIFY(doc->hasPageText(5));
    // Announced; the first text's worker may have finished after the clear
    // and announced it too (its answer is for the same page, and harmless).
    QTRY_VERIFY(!loaded.isEmpty());
    delete item;
}

// A rendering queues its page's text, and the texts are cleared before the
// job ends: the job's text belongs to the old pages and is dropped. Asking for
// the page's text then still gives it, announced.
void TestPageTextBound::textDroppedWhileQueuedIsTakenWhenAskedFor()
{
    KyDocument *doc = open();
    QVERIFY(doc);
    KyPageTextWorker &worker = KyDocumentTestAccess::textWorker(*doc);
    worker.holdUntilWaited();
    QVERIFY(!doc->renderPageToImage(1, 1.0, false, 60, 80, 0, 0, 60, 80).isNull());
    QVERIFY(worker.isPending(1));
    doc->clearPageText();
    QSignalSpy loaded(doc, &KyDocument::pageTextLoaded);
    doc->ensurePageText(1);
    QVERIFY(!worker.isPending(1));
    QVERIFY(doc->hasPageText(1));
    QVERIFY(!doc->pageText(1).isEmpty());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().toInt(), 1);
}

void TestPageTextBound::textTakenOnAnotherThreadIsAnnouncedOnTheDocumentsThread()
{
    KyDocument *doc = open();
    QVERIFY(doc);
    QVERIFY(!doc->hasPageText(2));
    // A receiver on the taking thread would otherwise run there, as would the
    // QML engine's handlers of the document's signals.
    QObject receiver;
    QThread *announcedOn = nullptr;
    connect(
        doc, &KyDocument::pageTextLoaded, &receiver,
        [&announcedOn](int page) {
            if (page == 2)
                announcedOn = QThread::currentThread();
        },
        Qt::DirectConnection);
    std::thread taker([doc] { doc->ensurePageText(2); });
    taker.join();
    QVERIFY(doc->hasPageText(2));
    QTRY_VERIFY(announcedOn);
    QCOMPARE(announcedOn, doc->thread());
}

namespace {

// A page's text as one line per character: what a selection works on.
QStringList describe(const QList<text_line_record> &blocks)
{
    QStringList lines;
    for (const text_line_record &block : blocks) {
        for (const text_char_record &c : block.chars)
            lines << QStringLiteral("%1 %2 %3 %4 %5").arg(uint(c.codePoint)).arg(c.x0).arg(c.y0).arg(c.x1).arg(c.y1);
    }
    return lines;
}

} // namespace

// Renderings hand their page's text to the text worker, a page shown without
// text extracts it at once, and reloads drop every text: all at the same time
// on several threads. Whichever way a text came, a reader gets the page's
// whole text or none. The first page is small and the second tall, with a line
// at its foot: until the survey of the file is applied, every page is taken to
// be the first page's size.
void TestPageTextBound::textReadAndDroppedOnSeveralThreadsIsAlwaysWhole()
{
    const QString path = m_dir.filePath(QStringLiteral("tall.pdf"));
    const QByteArray font = "/Resources << /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    QVERIFY(OutsideTools::writeRawPdf(
        path, { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R " + font + " >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 900] /Contents 6 0 R " + font + " >>",
                OutsideTools::pdfStream("", "BT /F 12 Tf 20 100 Td (small) Tj ET"),
                OutsideTools::pdfStream("", "BT /F 12 Tf 20 850 Td (head) Tj 0 -800 Td (foot) Tj ET") }));
    initBaseContext();
    auto *doc = new KyDocument(baseContext(), m_owner.get());
    QCOMPARE(doc->openDocument(QUrl::fromLocalFile(path), QString(), true), 1);
    // The survey is applied through this thread's events, which do not run
    // while the threads below do.
    QVERIFY(!doc->renderPageToImage(1, 1.0, false, 60, 270, 0, 0, 200, 900).isNull());
    const QStringList whole = describe(doc->pageText(1));
    QCOMPARE(whole.size(), 8);

    std::atomic<bool> stop{ false };
    std::atomic<int> reads{ 0 };
    std::atomic<int> partial{ 0 };
    std::vector<std::thread> threads;
    for (int reader = 0; reader < 3; ++reader) {
        threads.emplace_back([&] {
            while (!stop) {
                doc->ensurePageText(1);
                const QStringList got = describe(doc->pageText(1));
                if (!got.isEmpty() && got != whole)
                    ++partial;
                ++reads;
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop)
            doc->renderPageToImage(1, 1.0, false, 60, 270, 0, 0, 200, 900);
    });
    for (int round = 0; round < 400 && !partial; ++round) {
        doc->clearPageText();
        QThread::usleep(500);
    }
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    QVERIFY(reads > 0);
    QCOMPARE(partial.load(), 0);
    QCoreApplication::processEvents();
}

QUILLO_TEST_MAIN(TestPageTextBound)
#include "tst_pagetextbound.moc"
