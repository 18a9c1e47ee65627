#ifndef IMAGERENDERWORKER_H
#define IMAGERENDERWORKER_H

#include <QImage>
#include <QObject>

class KyDocument;
class QThread;

// The one render worker of the process: it lives on its own thread and serves
// the page items of all windows and documents. Jobs run one at a time in the
// order posted; each renders through the document's page-image cache and comes
// back as imageRendered, which carries the document so that an item takes only
// its own document's pages.
class ImageRenderWorker : public QObject
{
    Q_OBJECT
public:
    // One page part to render, in the view units of an item of pdfWidth x pdfHeight.
    struct Job
    {
        KyDocument *document = nullptr;
        int page = -1;
        float scale = 1.0f;
        bool isThumb = false;
        float width = 0;
        float height = 0;
        float pdfX = 0;
        float pdfY = 0;
        float pdfWidth = 0;
        float pdfHeight = 0;
        int tileX = 0;
        int tileY = 0;
        // Only the page's text, for a page shown from the disk cache after its
        // text was let go; the document announces it, no image comes back.
        bool textOnly = false;
    };

    ~ImageRenderWorker() override;

    // The worker, started on its thread at the first call; null once stopped.
    // GUI thread.
    static ImageRenderWorker *ensure();
    // Queues a job on the worker; does nothing without a document or once the
    // worker stopped. Any thread: a job posted elsewhere (an item painting on
    // the scene graph's thread) is handed to the GUI thread first.
    static void post(const Job &job);
    // Ends the worker thread: the running job finishes, queued jobs are dropped.
    // Runs at shutdown, before the documents close; later calls do nothing.
    static void stop();
    // Called by a document being destroyed: its queued jobs are skipped and a
    // job running for it is waited for. Any thread but the worker's.
    static void forgetDocument(KyDocument *document);
    // Jobs posted since the process started, and those finished or skipped (for
    // tests and diagnostics).
    static int postedJobs();
    static int startedJobs();
    static int finishedJobs();

signals:
    // A finished job, delivered queued on the GUI thread. width, height, tileX and
    // tileY are the job's region truncated to integers; image is null when the
    // page could neither be loaded nor rendered. generation is the document's
    // page-cache generation taken before drawing: when the document's is newer,
    // the pages changed meanwhile and the image may show them as they were.
    void imageRendered(KyDocument *document, bool isThumb, int pageNumber, int width, int height, int pdfX,
                       int pdfY, float scale, const QImage &image, quint64 generation);

private:
    ImageRenderWorker() = default;
    // Runs on the worker thread.
    void run(const Job &job, quint64 serial);
};

#endif
