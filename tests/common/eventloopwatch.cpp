#include "eventloopwatch.h"

#include "hostilefixtures.h"
#include "imagerenderworker.h"
#include "kydocument.h"
#include "kymupdfmanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMetaEnum>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kTickMs = 5;
constexpr int kSettleMs = 500;
// How many kinds of event the account of the longest stretch names.
constexpr int kNamedKinds = 4;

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

// The processor time this thread has used, in nanoseconds.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Events that are only ever sent while another is being handled (an object
// made or reparented): their time is the other's.
bool sentWithinAnother(QEvent::Type type)
{
    switch (type) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::ParentAboutToChange:
    case QEvent::ParentChange:
    case QEvent::DynamicPropertyChange:
    case QEvent::ThreadChange:
        return true;
    default:
        return false;
    }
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
    // Filters on the application see every event of its thread.
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start();
}

void EventLoopWatch::restart()
{
    m_lastWallNs = m_clock.nsecsElapsed();
    m_lastQueuedNs = queuedNs();
    m_longestNs = 0;
    m_longestDuring.clear();
    m_longestJournal.clear();
    m_journal.clear();
    m_lastStartCpuNs = threadCpuNs();
    m_lastStartWallNs = m_lastWallNs;
    m_baseLevel = thread()->loopLevel();
    m_deepestNesting = 0;
}

qint64 EventLoopWatch::currentMs() const
{
    return ((m_clock.nsecsElapsed() - m_lastWallNs) - qMax<qint64>(0, queuedNs() - m_lastQueuedNs)) / 1000000;
}

bool EventLoopWatch::eventFilter(QObject *receiver, QEvent *event)
{
    if (receiver->thread() != thread() || sentWithinAnother(event->type()))
        return false;
    const qint64 cpu = threadCpuNs();
    closeLast(cpu, m_clock.nsecsElapsed());
    Handled handled;
    handled.className = receiver->metaObject()->className();
    handled.objectName = receiver->objectName();
    handled.type = event->type();
    m_journal.append(handled);
    return false;
}

void EventLoopWatch::closeLast(qint64 cpuNs, qint64 wallNs)
{
    if (!m_journal.isEmpty()) {
        m_journal.last().cpuNs += cpuNs - m_lastStartCpuNs;
        m_journal.last().wallNs += wallNs - m_lastStartWallNs;
    }
    m_lastStartCpuNs = cpuNs;
    m_lastStartWallNs = wallNs;
}

void EventLoopWatch::tick()
{
    const qint64 wall = m_clock.nsecsElapsed();
    const qint64 queued = queuedNs();
    closeLast(threadCpuNs(), wall);
    const qint64 stretch = (wall - m_lastWallNs) - qMax<qint64>(0, queued - m_lastQueuedNs);
    if (stretch > m_longestNs) {
        m_longestNs = stretch;
        m_longestDuring = m_phase;
        m_longestJournal = m_journal;
    }
    m_journal.clear();
    m_lastWallNs = wall;
    m_lastQueuedNs = queued;
    m_deepestNesting = qMax(m_deepestNesting, thread()->loopLevel() - m_baseLevel);
    ++m_ticks;
    if (m_onTick)
        m_onTick();
}

void EventLoopWatch::settle()
{
    QTest::qWait(kSettleMs);
}

QString EventLoopWatch::verdict() const
{
    return QStringLiteral("longest stretch %1 ms during %2, of %3")
        .arg(longestMs())
        .arg(m_longestDuring.isEmpty() ? QStringLiteral("the test") : m_longestDuring, longestMadeOf());
}

void EventLoopWatch::watchForPage(const QString &path, int page, const QString &then)
{
    disconnect(m_pageWatch);
    m_pageDrawn = false;
    const QUrl url = QUrl::fromLocalFile(path);
    m_pageWatch = connect(ImageRenderWorker::ensure(), &ImageRenderWorker::imageRendered, this,
                          [this, url, page, then](KyDocument *of, bool isThumb, int number, int, int, int, int,
                                                  float, const QImage &image) {
                              if (m_pageDrawn || isThumb || number != page || image.isNull()
                                  || of != KyMupdfManager::instance()->getDocWithFileUrl(url))
                                  return;
                              m_pageDrawn = true;
                              if (!then.isEmpty())
                                  m_phase = then;
                          });
}

bool EventLoopWatch::resetPeakMemory()
{
    return HostileFixtures::resetPeakMemory();
}

qint64 EventLoopWatch::peakMemoryKb()
{
    return HostileFixtures::peakMemoryKb(::getpid());
}

QString EventLoopWatch::longestMadeOf() const
{
    struct Kind
    {
        QString name;
        qint64 cpuNs = 0;
        qint64 wallNs = 0;
        int count = 0;
    };
    QHash<QString, Kind> kinds;
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    for (const Handled &handled : m_longestJournal) {
        const char *type = types.valueToKey(handled.type);
        QString name = QString::fromLatin1(handled.className);
        if (!handled.objectName.isEmpty())
            name += QLatin1Char('(') + handled.objectName + QLatin1Char(')');
        name += QLatin1Char(' ') + (type ? QString::fromLatin1(type) : QString::number(int(handled.type)));
        Kind &kind = kinds[name];
        kind.name = name;
        kind.cpuNs += handled.cpuNs;
        kind.wallNs += handled.wallNs;
        ++kind.count;
    }
    QList<Kind> costliest = kinds.values();
    std::sort(costliest.begin(), costliest.end(), [](const Kind &a, const Kind &b) { return a.cpuNs > b.cpuNs; });
    QStringList parts;
    for (int i = 0; i < costliest.size() && i < kNamedKinds; ++i) {
        const Kind &kind = costliest.at(i);
        parts << QStringLiteral("%1 ms (%2 ms on the clock) %3%4")
                     .arg(kind.cpuNs / 1000000)
                     .arg(kind.wallNs / 1000000)
                     .arg(kind.count > 1 ? QStringLiteral("%1 × ").arg(kind.count) : QString())
                     .arg(kind.name);
    }
    if (costliest.size() > kNamedKinds)
        parts << QStringLiteral("%1 kinds more").arg(costliest.size() - kNamedKinds);
    return parts.join(QStringLiteral(", "));
}
