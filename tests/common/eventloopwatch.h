#ifndef EVENTLOOPWATCH_H
#define EVENTLOOPWATCH_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the calling thread's event loop: a timer ticks every few
// milliseconds, and the longest stretch between two ticks is the longest time
// the loop handled no event, that is the longest the window did not respond.
// The time the thread spent waiting for a processor (a loaded machine) is not
// counted: only what the thread was busy with, or blocked on, makes a stretch.
class EventLoopWatch : public QObject
{
public:
    explicit EventLoopWatch(QObject *parent = nullptr);

    // Forgets what was seen so far and watches from now on.
    void restart();
    // The longest stretch since the last restart, in milliseconds.
    qint64 longestMs() const { return m_longestNs / 1000000; }
    // The stretch going on now, since the loop last handled an event: what a
    // caller that has not returned to the loop has held it for.
    qint64 currentMs() const;
    // What was being waited for while that stretch began (set by the test).
    QString longestDuring() const { return m_longestDuring; }
    // How many event loops deeper than at the last restart a tick found itself
    // in: above 0, something waited in a nested event loop (which may have
    // held back the user's input) instead of returning to the loop.
    int deepestNesting() const { return m_deepestNesting; }
    void setPhase(const QString &phase) { m_phase = phase; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastWallNs = 0;
    qint64 m_lastQueuedNs = 0;
    qint64 m_longestNs = 0;
    int m_baseLevel = 0;
    int m_deepestNesting = 0;
    QString m_phase;
    QString m_longestDuring;
};

#endif
