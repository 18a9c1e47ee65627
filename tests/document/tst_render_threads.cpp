#include "quillotest.h"

#include "documentaccess.h"
#include "imagerenderworker.h"
#include "ky_context.h"
#include "ky_document_engine.h"
#include "kydocument.h"
#include "pdfimageitem.h"
#include "renderfixtures.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <QTemporaryDir>

// The render worker never uses the base engine context, which belongs to the
// GUI thread: while it renders (and counts the pages of) one document, the GUI
// thread keeps raising and catching engine errors on another through the base
// context. Sharing that context aborts or corrupts the process.
class TestRenderThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void workerAndGuiThreadShareNoContext();
    void drawingStartedBeforeAChangeIsMarkedOld();
    void pageItemPaintsWhileTheEngineIsBusy();

private:
    QTemporaryDir m_dir;
};

void TestRenderThreads::initTestCase()
{
    initBaseContext();
    QVERIFY(baseContext());
}

void TestRenderThreads::workerAndGuiThreadShareNoContext()
{
    const QString first = m_dir.filePath(QStringLiteral("first.pdf"));
    const QString second = m_dir.filePath(QStringLiteral("second.pdf"));
    QVERIFY(QuilloTest::makePdf(first, 3));
    QVERIFY(QuilloTest::makePdf(second, 2));
    QObject owner;
    KyDocument *rendered = RenderFixtures::open(first, &owner);
    KyDocument *other = RenderFixtures::open(second, &owner);
    QVERIFY(rendered && other);

    int results = 0;
    const QMetaObject::Connection counting = connect(ImageRenderWorker::ensure(), &ImageRenderWorker::imageRendered, this,
            [&results](KyDocument *, bool, int, int, int, int, int, float, const QImage &image) {
                if (!image.isNull())
                    ++results;
            });
    const int posted = ImageRenderWorker::postedJobs();
    QElapsedTimer timer;
    timer.start();
    int caught = 0;
    for (int round = 0; timer.elapsed() < 1500; ++round) {
        if (ImageRenderWorker::postedJobs() - ImageRenderWorker::finishedJobs() < 2) {
            {
                // The next job counts the pages again, on the worker.
                QMutexLocker engine(&rendered->engineMutex());
                KyDocumentTestAccess::resetPageCount(*rendered);
            }
            ImageRenderWorker::Job job;
            job.document = rendered;
            job.page = round % 3;
            job.scale = 0.2f + 0.001f * float(round);
            job.width = job.pdfWidth = 60;
            job.height = job.pdfHeight = 80;
            ImageRenderWorker::post(job);
        }
        // Errors thrown and caught on the base context, on this thread.
        QMutexLocker engine(&other->engineMutex());
        float w = 0;
        float h = 0;
        if (ky_document_page_extent(baseContext(), other->engineDocument(), 1000 + round, &w, &h) < 0)
            ++caught;
        engine.unlock();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(ImageRenderWorker::finishedJobs() - posted, ImageRenderWorker::postedJobs() - posted,
                              20000);
    QCoreApplication::processEvents();
    disconnect(counting);
    QVERIFY(caught > 100);
    QVERIFY2(results > 10, qPrintable(QString::number(results)));
}

// A page drawn while the pages change (a watermark stamped, a page rotated)
// comes back marked with the cache generation from before the change, so the
// page items can tell it shows the old page.
void TestRenderThreads::drawingStartedBeforeAChangeIsMarkedOld()
{
    const QString file = m_dir.filePath(QStringLiteral("changing.pdf"));
    QVERIFY(QuilloTest::makePdf(file, 1));
    QObject owner;
    KyDocument *doc = RenderFixtures::open(file, &owner);
    QVERIFY(doc);

    // Results still queued from earlier jobs (perhaps of a document that had
    // this address) are delivered before the job of this test is posted.
    QCoreApplication::processEvents();
    bool delivered = false;
    quint64 marked = 0;
    const QMetaObject::Connection watching = connect(ImageRenderWorker::ensure(), &ImageRenderWorker::imageRendered, this,
            [&](KyDocument *from, bool, int, int width, int, int, int, float, const QImage &, quint64 generation) {
                if (from == doc && width == 123) {
                    delivered = true;
                    marked = generation;
                }
            });
    const quint64 before = doc->pageCacheGeneration();
    {
        // The worker starts the job and waits for the engine, which this thread
        // holds while the pages "change".
        QMutexLocker engine(&doc->engineMutex());
        const int started = ImageRenderWorker::startedJobs();
        ImageRenderWorker::Job job;
        job.document = doc;
        job.page = 0;
        job.scale = 0.5f;
        job.width = job.pdfWidth = 123;
        job.height = job.pdfHeight = 140;
        ImageRenderWorker::post(job);
        QTRY_VERIFY_WITH_TIMEOUT(ImageRenderWorker::startedJobs() > started, 20000);
        doc->clearImgCache();
    }
    QTRY_VERIFY_WITH_TIMEOUT(delivered, 20000);
    disconnect(watching);
    QCOMPARE(marked, before);
    QVERIFY(doc->pageCacheGeneration() > marked);
}

// The scene graph paints the page items while a render may hold the engine
// lock for the length of a whole page: painting must not wait for it, nor
// must the page count it checks the page number against.
void TestRenderThreads::pageItemPaintsWhileTheEngineIsBusy()
{
    const QString file = m_dir.filePath(QStringLiteral("busy.pdf"));
    QVERIFY(QuilloTest::makePdf(file, 3));
    QObject owner;
    KyDocument *doc = RenderFixtures::open(file, &owner);
    QVERIFY(doc);
    QCOMPARE(doc->loadedPageCount(), 3);

    PdfImageItem item;
    item.setDocument(doc);
    item.setPageNumber(2);
    item.setSize(QSizeF(120, 160));
    std::atomic<bool> painted{false};
    QThread *sceneGraph = QThread::create([&] {
        item.composeFrame();
        painted = true;
    });
    bool paintedWhileBusy;
    int countWhileBusy;
    {
        // A render in progress, as far as the item can tell.
        QMutexLocker engine(&doc->engineMutex());
        countWhileBusy = doc->loadedPageCount();
        sceneGraph->start();
        // Generous: a paint that waits for the lock never ends while it is held.
        sceneGraph->wait(30000);
        paintedWhileBusy = painted.load();
    }
    QVERIFY(sceneGraph->wait(60000));
    delete sceneGraph;
    QCOMPARE(countWhileBusy, 3);
    QVERIFY2(paintedWhileBusy, "the page item waited for the engine lock");

    doc->closeDocument();
    QCOMPARE(doc->loadedPageCount(), 0);
}

QUILLO_TEST_MAIN(TestRenderThreads)
#include "tst_render_threads.moc"
