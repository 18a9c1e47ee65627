#ifndef KYPAGESURVEY_H
#define KYPAGESURVEY_H

#include <QByteArray>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

typedef struct ky_document_bytes ky_document_bytes;
typedef struct ky_outline_entry ky_outline_entry;

// What a second reading of an opened file finds of all its pages: the page
// tree's check, every page's size, which pages carry annotations or widgets,
// and the outline. Opening trusts the page count the file claims and shows page
// 1 at once; the survey reads everything else meanwhile, on a thread and an
// engine document of its own, so it never holds the engine lock of the
// document the window shows. That document applies what was found once it is
// there.
class KyPageSurvey
{
public:
    struct Result
    {
        // Pages the tree really holds; -1 when the file could not be read.
        int count = -1;
        // Whether the engine's own page look-up sees those same pages.
        bool sound = false;
        // Each page's extent, read only from a sound tree; measured[i] is 0
        // for a page that could not be measured.
        QVector<float> widths;
        QVector<float> heights;
        QVector<int> measured;
        // Each page's KY_PAGE_MARKUP and KY_PAGE_WIDGETS bits; empty when they
        // could not be read.
        QByteArray marks;
        // The outline as ky_document_load_outline reads it; count -1 when it
        // was not read.
        std::shared_ptr<ky_outline_entry> outline;
        int outlineCount = -1;
    };

    // Starts surveying a document read from bytes (the survey keeps bytes of
    // its own), authenticated with password. Null when no thread could start.
    static std::shared_ptr<KyPageSurvey> start(ky_document_bytes *bytes, const QByteArray &magic,
                                               const QByteArray &password);
    // Stops the survey between its steps and waits for its thread.
    ~KyPageSurvey();

    KyPageSurvey(const KyPageSurvey &) = delete;
    KyPageSurvey &operator=(const KyPageSurvey &) = delete;

    // Calls done once the result is there: on the survey's thread, or at once
    // on the caller's when it already is. One callback; a new one replaces it.
    void whenDone(std::function<void()> done);
    // Waits for the result and takes it; a second call gets an empty result.
    Result take();

private:
    KyPageSurvey() = default;
    void run(ky_document_bytes *bytes, QByteArray magic, QByteArray password);
    void finish(Result result);

    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    Result m_result;
    std::function<void()> m_whenDone;
    std::atomic<bool> m_cancelled { false };
    std::thread m_thread;
};

#endif
