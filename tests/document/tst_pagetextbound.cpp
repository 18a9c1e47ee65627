#include "quillotest.h"

#include "imagerenderworker.h"
#include "kydocument.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"

#include <QDeadlineTimer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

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
    void textTakenOnAnotherThreadIsAnnouncedOnTheDocumentsThread();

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
    QTRY_COMPARE(loaded.size(), 1);
    delete item;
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

QUILLO_TEST_MAIN(TestPageTextBound)
#include "tst_pagetextbound.moc"
