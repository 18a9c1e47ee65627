#include "eventloopwatch.h"

#include <QFile>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kTickMs = 5;

// Nanoseconds this thread has spent runnable but waiting for a processor
// (the second field of its scheduler statistics); 0 when the kernel keeps none.
qint64 queuedNs()
{
    QFile stats(QStringLiteral("/proc/self/task/%1/schedstat").arg(long(syscall(SYS_gettid))));
    if (!stats.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
}

} // namespace

EventLoopWatch::EventLoopWatch(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &EventLoopWatch::tick);
    m_clock.start();
    restart();
    m_timer.start();
}

void EventLoopWatch::restart()
{
    m_lastWallNs = m_clock.nsecsElapsed();
    m_lastQueuedNs = queuedNs();
    m_longestNs = 0;
    m_longestDuring.clear();
    m_baseLevel = thread()->loopLevel();
    m_deepestNesting = 0;
}

qint64 EventLoopWatch::currentMs() const
{
    return ((m_clock.nsecsElapsed() - m_lastWallNs) - qMax<qint64>(0, queuedNs() - m_lastQueuedNs)) / 1000000;
}

void EventLoopWatch::tick()
{
    const qint64 wall = m_clock.nsecsElapsed();
    const qint64 queued = queuedNs();
    const qint64 stretch = (wall - m_lastWallNs) - qMax<qint64>(0, queued - m_lastQueuedNs);
    if (stretch > m_longestNs) {
        m_longestNs = stretch;
        m_longestDuring = m_phase;
    }
    m_lastWallNs = wall;
    m_lastQueuedNs = queued;
    m_deepestNesting = qMax(m_deepestNesting, thread()->loopLevel() - m_baseLevel);
}
