#include "quillotest.h"

#include "imagerenderworker.h"
#include "kydocument.h"
#include "kystartup.h"
#include "renderfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

// Quitting while the render worker has work queued: the running job ends, the
// rest are dropped, and the documents close afterwards. Run it under
// AddressSanitizer (scripts/run-asan-tests.sh) to catch use after free.
namespace {
// A job for page 0 of the document at a scale of its own, in a view of w x h.
void postJob(KyDocument *doc, float scale, float w, float h)
{
    ImageRenderWorker::Job job;
    job.document = doc;
    job.page = 0;
    job.scale = scale;
    job.width = job.pdfWidth = w;
    job.height = job.pdfHeight = h;
    ImageRenderWorker::post(job);
}
} // namespace

class TestRenderShutdown : public QObject
{
    Q_OBJECT

private slots:
    void destroyedDocumentSkipsItsJobs();
    void quitWithQueuedJobs();
};

void TestRenderShutdown::destroyedDocumentSkipsItsJobs()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawing.pdf"));
    QVERIFY(RenderFixtures::makeDrawing(path));
    for (int round = 0; round < 3; ++round) {
        KyDocument *doc = RenderFixtures::open(path, nullptr);
        QVERIFY(doc);
        for (int i = 0; i < 20; ++i)
            postJob(doc, 1.0f + 0.01f * float(i), 612, 792);
        // Destroyed while its jobs are queued or running.
        QTest::qWait(round * 20);
        delete doc;
    }
    QVERIFY(QTest::qWaitFor([] { return ImageRenderWorker::finishedJobs() == ImageRenderWorker::postedJobs(); },
                            30000));
}

void TestRenderShutdown::quitWithQueuedJobs()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawing.pdf"));
    QVERIFY(RenderFixtures::makeDrawing(path));
    KyDocument *doc = RenderFixtures::open(path, nullptr);
    QVERIFY(doc);
    for (int i = 0; i < 50; ++i)
        postJob(doc, 2.0f + 0.01f * float(i), 1224, 1584);
    QVERIFY(ImageRenderWorker::postedJobs() - ImageRenderWorker::finishedJobs() > 10);

    QElapsedTimer timer;
    timer.start();
    // What main() does after the event loop: the shutdown steps, then closing.
    KyStartup::shutdown();
    QVERIFY2(timer.elapsed() < 10000, "the worker stopped after its running job");
    QVERIFY(!ImageRenderWorker::ensure());
    // Only the jobs that ran before the stop wrote their files.
    const QString folder = QFileInfo(doc->getImageCachePath(0, 1.0f, false, 1, 1, 0, 0)).path();
    const qsizetype rendered = QDir(folder).entryList({QStringLiteral("*.jpg")}).size();
    QVERIFY2(rendered < 50, qPrintable(QString::number(rendered)));
    doc->closeDocument();
    delete doc;
    // Posting after the stop is refused quietly.
    ImageRenderWorker::Job late;
    late.document = doc;
    ImageRenderWorker::post(late);
}

QUILLO_TEST_MAIN(TestRenderShutdown)
#include "tst_render_shutdown.moc"
