#ifndef KYENGINEJOB_H
#define KYENGINEJOB_H

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class QMutex;

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;
typedef struct ky_document_bytes ky_document_bytes;

// The document the window shows and its engine lock, for a job that may work
// on it. Whoever drops that document drops the job first, or holds the lock
// from before the document goes until the job is dropped.
struct KyShownDocument
{
    fz_document *document = nullptr;
    QMutex *lock = nullptr;
};

// Work that reads an opened file a second time, on a thread, a context and an
// engine document of its own read from the same bytes, so that it never holds
// the engine lock of the document the window shows. The owner waits for what
// was found, or is called once it is there; dropping the job stops the work
// between its steps and waits for its thread.
//
// A second reading costs the engine's table of the file's objects again, and a
// damaged file's repair sizes that table by the largest object number anywhere
// in it: 12 KB can ask for a quarter of a gigabyte, twice that while it is
// built. When the first reading's table spent more than the room of a million
// objects on numbers that hold no object, a job given the shown document works
// on that one instead, step by step under its engine lock; any other job does
// not start.
class KyEngineJobBase
{
public:
    // Holds the shown document's engine lock for one step of work that reads
    // it; a job with a document of its own holds nothing. Waiting for the
    // lock ends when the job is dropped (whoever drops it may hold the lock):
    // held() is false then, and the step must not run.
    class Step
    {
    public:
        explicit Step(KyEngineJobBase &job);
        ~Step();
        Step(const Step &) = delete;
        Step &operator=(const Step &) = delete;
        bool held() const { return m_held; }

    private:
        QMutex *m_lock = nullptr;
        bool m_held = true;
    };

    KyEngineJobBase(const KyEngineJobBase &) = delete;
    KyEngineJobBase &operator=(const KyEngineJobBase &) = delete;

    // Calls done once the result is there: on the job's thread, or at once on
    // the caller's when it already is. One callback; a new one replaces it.
    void whenDone(std::function<void()> done);

    // Whether the work has finished and its result is there to be taken.
    bool finished();
    // Whether the job is no longer wanted; its work looks between its steps.
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // An engine walk's stop callback, given the job as its argument.
    static int stopWhenCancelled(void *job);
    using Shown = KyShownDocument;
    // Whether the work reads the document the window shows, step by step.
    bool readsShownDocument() const { return m_shownLock != nullptr; }

protected:
    // What runs on the job's thread, with the job's own context and a document
    // opened and authenticated there; it keeps what it finds.
    using Work = std::function<void(fz_context *ctx, fz_document *document)>;

    KyEngineJobBase() = default;
    ~KyEngineJobBase();

    // Starts the thread that reads a document from bytes (the job keeps bytes
    // of its own), authenticated with password, and runs work on it unless the
    // document could not be read or the job was dropped first. When a second
    // reading costs too much, the work runs on the shown document, if given,
    // with a clone of the base context. False when the job does not start (no
    // thread, or too costly a reading and no shown document); what names the
    // job in the log.
    bool begin(ky_document_bytes *bytes, const QByteArray &magic, const QByteArray &password, Work work,
               const char *what, Shown shown = Shown());
    // Stops the work and waits for the thread; later calls do nothing.
    void stop();
    // Waits until the work has finished, and returns the lock it holds then.
    std::unique_lock<std::mutex> waitDone();

private:
    void run(ky_document_bytes *bytes, QByteArray magic, QByteArray password, Work work);
    void runOnShown(fz_document *document, Work work);
    void finish();

    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    std::function<void()> m_whenDone;
    std::atomic<bool> m_cancelled { false };
    // The shown document's engine lock, for a job that works on that document.
    QMutex *m_shownLock = nullptr;
    std::thread m_thread;
};

// A job whose work finds a Result; a job that never ran, or was dropped
// before, finds a default Result.
template <class Result>
class KyEngineJob : public KyEngineJobBase
{
public:
    // Waits for the result and takes it; a second call gets an empty result.
    Result take()
    {
        const std::unique_lock<std::mutex> lock = waitDone();
        return std::exchange(m_result, Result());
    }

protected:
    // Work that finds the result on the job's thread.
    using Find = Result (*)(fz_context *ctx, fz_document *document, KyEngineJobBase &job);

    KyEngineJob() = default;
    // The thread stops before the result it writes goes.
    ~KyEngineJob() { stop(); }

    bool begin(ky_document_bytes *bytes, const QByteArray &magic, const QByteArray &password, Find find,
               const char *what, Shown shown = Shown())
    {
        return KyEngineJobBase::begin(
            bytes, magic, password,
            [this, find](fz_context *ctx, fz_document *document) { m_result = find(ctx, document, *this); }, what,
            shown);
    }

private:
    // Written on the job's thread before it is done, read once it is.
    Result m_result {};
};

#endif
