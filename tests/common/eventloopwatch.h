#ifndef EVENTLOOPWATCH_H
#define EVENTLOOPWATCH_H

#include "sanitizerwaits.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// Watches the calling thread's event loop: a timer ticks every few
// milliseconds, and the longest stretch between two ticks is the longest time
// the loop handled no event, that is the longest the window did not respond.
// The time the thread spent waiting for a processor (a loaded machine) is not
// counted, nor the time it was blocked while the program's other threads, or
// the outside processes it talks to (the X server), waited for one (up to what
// they waited); nor the time the test itself held the thread (TestHold): only
// what the program's thread was busy with, or blocked on, makes a stretch.
// The watch also keeps what the longest stretch was made of: the events the
// thread handled in it, the costliest first. What a window test watches for
// comes with it: the drawing of a page of a file (which moves the watch to its
// next phase) and the process's peak memory.
class EventLoopWatch : public QObject
{
public:
    // The longest the window may go without handling an event: longer, and a
    // user sees it freeze.
    static constexpr qint64 kLongestStretchMs = 200 * QuilloTest::kSanitizerSlowdown;

    explicit EventLoopWatch(QObject *parent = nullptr);
    ~EventLoopWatch() override;

    // Forgets what was seen so far and watches from now on.
    void restart();
    // The longest stretch since the last restart, in milliseconds.
    qint64 longestMs() const { return m_longestNs / 1000000; }
    // The stretch going on now, since the loop last handled an event: what a
    // caller that has not returned to the loop has held it for.
    qint64 currentMs() const;
    // What was being waited for while that stretch began (set by the test).
    QString longestDuring() const { return m_longestDuring; }
    // The events the longest stretch was made of, costliest first, with the
    // processor and clock time each took:
    // "12 ms (15 ms on the clock) QQuickWindow(mainWindow) UpdateRequest".
    QString longestMadeOf() const;
    // How many event loops deeper than at the last restart a tick found itself
    // in: above 0, something waited in a nested event loop (which may have
    // held back the user's input) instead of returning to the loop.
    int deepestNesting() const { return m_deepestNesting; }
    void setPhase(const QString &phase) { m_phase = phase; }
    // How often the loop came round to the watch since it was made.
    int ticks() const { return m_ticks; }
    // Called at every tick, on the watched thread.
    void onTick(std::function<void()> call) { m_onTick = std::move(call); }

    // Some more turns of the event loop, so that a stretch that began with the
    // last of the work watched has ended and is counted.
    static void settle();
    // Whether the longest stretch stays within kLongestStretchMs.
    bool keptFree() const { return longestMs() <= kLongestStretchMs; }
    // The longest stretch in words: how long, during what, made of what.
    QString verdict() const;

    // Watches for page `page` (from 0) of the document of the file at `path`
    // to be drawn for the page view; once it is, the watch goes on with the
    // phase `then` (when one is given).
    void watchForPage(const QString &path, int page, const QString &then = QString());
    bool pageDrawn() const { return m_pageDrawn; }

    // The threads of process `pid` (an X server the window talks to and may
    // wait on) count with the program's own: a stretch the window's thread
    // was blocked in is not counted up to what they waited for a processor.
    static void countWaitsOf(qint64 pid);

    // While one lives, the test holds the watched thread itself (it starts an
    // outside tool and waits for it, say): every watch ends its stretch when
    // the hold begins and starts afresh when it ends, counting nothing between.
    class TestHold
    {
    public:
        TestHold();
        ~TestHold();
        TestHold(const TestHold &) = delete;
        TestHold &operator=(const TestHold &) = delete;
    };

    // Lets the process's peak memory start again from its present size; false
    // where the kernel does not allow it.
    static bool resetPeakMemory();
    // The process's peak resident memory since then, in KiB; -1 when unknown.
    static qint64 peakMemoryKb();

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    // An event the thread began to handle, and the processor and clock time
    // from then until it began the next one.
    struct Handled
    {
        const char *className = nullptr;
        QString objectName;
        QEvent::Type type = QEvent::None;
        qint64 cpuNs = 0;
        qint64 wallNs = 0;
    };

    class OtherThreads;

    void tick();
    // Counts the stretch from the last look up to now.
    void account();
    // Starts the next stretch now, counting nothing since the last look.
    void startAfresh();
    // Closes the journal's last entry at these processor and clock times.
    void closeLast(qint64 cpuNs, qint64 wallNs);

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastWallNs = 0;
    qint64 m_lastQueuedNs = 0;
    qint64 m_lastCpuNs = 0;
    std::unique_ptr<OtherThreads> m_others;
    qint64 m_longestNs = 0;
    int m_baseLevel = 0;
    int m_deepestNesting = 0;
    QString m_phase;
    QString m_longestDuring;
    // The events of the stretch going on, and of the longest one.
    QList<Handled> m_journal;
    QList<Handled> m_longestJournal;
    qint64 m_lastStartCpuNs = 0;
    qint64 m_lastStartWallNs = 0;
    int m_ticks = 0;
    std::function<void()> m_onTick;
    QMetaObject::Connection m_pageWatch;
    bool m_pageDrawn = false;
};

#endif
