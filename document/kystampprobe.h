#ifndef KYSTAMPPROBE_H
#define KYSTAMPPROBE_H

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

typedef struct ky_document_bytes ky_document_bytes;

// Whether an opened file's pages hold watermarks or headers/footers of their
// own, read from every page's content. The probe runs on a thread and an
// engine document of its own, read from the same bytes, so it never holds the
// engine lock of the document the window shows; it finds every page once by
// its object number and lets go of what it parsed as it goes, so a document of
// any length costs a bounded amount of memory and a time linear in its pages.
class KyStampProbe
{
public:
    // Starts probing a document read from bytes (the probe keeps bytes of its
    // own), authenticated with password. Null when no thread could start.
    static std::shared_ptr<KyStampProbe> start(ky_document_bytes *bytes, const QByteArray &magic,
                                               const QByteArray &password);
    // Stops the probe between its steps and waits for its thread.
    ~KyStampProbe();

    KyStampProbe(const KyStampProbe &) = delete;
    KyStampProbe &operator=(const KyStampProbe &) = delete;

    // Calls done once the result is there: on the probe's thread, or at once on
    // the caller's when it already is. One callback; a new one replaces it.
    void whenDone(std::function<void()> done);
    // Waits for the result: the KY_STAMP_WATERMARK and KY_STAMP_HEADER_FOOTER
    // bits of what the pages hold.
    int take();

private:
    KyStampProbe() = default;
    void run(ky_document_bytes *bytes, QByteArray magic, QByteArray password);
    void finish(int found);

    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    int m_found = 0;
    std::function<void()> m_whenDone;
    std::atomic<bool> m_cancelled { false };
    std::thread m_thread;
};

#endif
