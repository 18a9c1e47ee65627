/*
 * Closed documents pass through a mutex-guarded queue to one thread, started by the first later()
 * that can clone the base context. run() frees them in the order they came, on that clone.
 * finish() sets a flag, lets the queue drain and joins; from then on later() frees on its caller's
 * thread.
 */
#include "kyenginedrop.h"

#include "ky_context.h"
#include "ky_document_engine.h"
#include "ky_render.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace KyEngineDrop {

namespace {

struct Closed
{
    fz_document *document = nullptr;
    ky_document_bytes *bytes = nullptr;
};

void dropNow(fz_context *ctx, const Closed &closed)
{
    ky_document_drop(ctx, closed.document);
    ky_document_drop_bytes(ctx, closed.bytes);
    ky_document_empty_store(ctx);
}

// Made once and never destroyed: documents closed while the program's statics
// are torn down still find it.
struct Dropper
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Closed> waiting;
    std::thread thread;
    bool finished = false;

    void run(fz_context *ctx)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return finished || !waiting.empty(); });
            // Tests the queue, not the flag: with two entries left when finish() is called, both
            // are still dropped before the loop ends.
            if (waiting.empty())
                break;
            const Closed closed = waiting.front();
            waiting.pop_front();
            // Freed without the lock, so later() can queue another document during a long drop.
            lock.unlock();
            dropNow(ctx, closed);
            lock.lock();
        }
        ky_drop_clone_context(ctx);
    }
};

Dropper &dropper()
{
    static Dropper *made = new Dropper;
    return *made;
}

} // namespace

void later(fz_context *ctx, fz_document *document, ky_document_bytes *bytes)
{
    if (!document && !bytes)
        return;
    Dropper &d = dropper();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (!d.finished && !d.thread.joinable()) {
            // Without the program's engine (a document made on a context of
            // its own) there is nothing to clone: dropped at once.
            if (fz_context *own = baseContext() ? cloneBaseContext() : nullptr)
                d.thread = std::thread([&d, own] { d.run(own); });
        }
        if (!d.finished && d.thread.joinable()) {
            // Queued under the same lock as the check of finished, so finish() cannot end the
            // thread in between and strand the entry.
            d.waiting.push_back({ document, bytes });
            d.wake.notify_one();
            return;
        }
    }
    dropNow(ctx, { document, bytes });
}

void finish()
{
    Dropper &d = dropper();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.finished = true;
        d.wake.notify_one();
    }
    // Joined outside the lock, which run() needs to drain the queue and leave.
    if (d.thread.joinable())
        d.thread.join();
}

} // namespace KyEngineDrop
