#include "eventloopwatch.h"

#include "hostilefixtures.h"
#include "imagerenderworker.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kyplatform_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMetaEnum>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kTickMs = 5;
constexpr int kSettleMs = 500;
// How many kinds of event the account of the longest stretch names.
constexpr int kNamedKinds = 4;

// Nanoseconds a thread has spent runnable but waiting for a processor: the
// second field of its scheduler statistics; -1 when they cannot be read.
qint64 queuedNsIn(const QByteArray &stats)
{
    const QList<QByteArray> fields = stats.simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : -1;
}

// This thread's; 0 when the kernel keeps none.
qint64 queuedNs()
{
    QFile stats(QStringLiteral("/proc/self/task/%1/schedstat").arg(long(syscall(SYS_gettid))));
    return stats.open(QIODevice::ReadOnly) ? qMax<qint64>(0, queuedNsIn(stats.readAll())) : 0;
}

// Those read at `fd`, a thread's statistics kept open.
qint64 queuedNsAt(int fd)
{
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? queuedNsIn(QByteArray(text, int(n))) : -1;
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

// The live watches, and the outside processes whose waits they count.
QList<EventLoopWatch *> &liveWatches()
{
    static QList<EventLoopWatch *> watches;
    return watches;
}

QList<qint64> &outsidePids()
{
    static QList<qint64> pids;
    return pids;
}

int g_holds = 0;

} // namespace

// The waits for a processor of the process's other threads. A window thread
// blocked on one of them (a lock it holds, the memory map it changes) waits as
// long as that thread waits for a processor: on a machine busier than its
// processors, the window's thread is then held by the machine's load, not by
// the program. A block of the window's thread may take the engine's locks
// many times over, each held by whichever thread had it last: what the other
// threads waited in all since the last look is what such a block may owe to
// the load. On a machine with processors to spare they wait for none.
class EventLoopWatch::OtherThreads
{
public:
    OtherThreads() { look(true); }
    ~OtherThreads()
    {
        for (const Thread &thread : std::as_const(m_threads))
            ::close(thread.fd);
    }

    // How long the other threads waited for a processor since the last call,
    // all together; `restart` only takes the present waits as the start.
    qint64 look(bool restart = false)
    {
        const long self = long(syscall(SYS_gettid));
        QHash<long, Thread> seen;
        qint64 waited = 0;
        QStringList processes{ QStringLiteral("self") };
        for (const qint64 pid : std::as_const(outsidePids()))
            processes << QString::number(pid);
        for (const QString &process : std::as_const(processes)) {
        const QString taskDir = QStringLiteral("/proc/%1/task").arg(process);
        const QStringList tasks = QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            const long tid = task.toLong();
            if (tid == self)
                continue;
            Thread thread = m_threads.take(tid);
            if (thread.fd < 0) {
                thread.fd = ::open(QFile::encodeName(QStringLiteral("%1/%2/schedstat").arg(taskDir).arg(tid)).constData(),
                                   O_RDONLY | O_CLOEXEC);
                if (thread.fd < 0)
                    continue;
                // A thread born since the last look waited all its waits since.
                thread.queuedNs = restart ? -1 : 0;
            }
            const qint64 queued = queuedNsAt(thread.fd);
            if (queued >= 0) {
                if (thread.queuedNs >= 0)
                    waited += qMax<qint64>(0, queued - thread.queuedNs);
                thread.queuedNs = queued;
            }
            seen.insert(tid, thread);
        }
        }
        for (const Thread &gone : std::as_const(m_threads))
            ::close(gone.fd);
        m_threads = seen;
        return restart ? 0 : waited;
    }

private:
    struct Thread
    {
        int fd = -1;
        qint64 queuedNs = -1;
    };
    QHash<long, Thread> m_threads;
};

EventLoopWatch::EventLoopWatch(QObject *parent)
    : QObject(parent)
    , m_others(std::make_unique<OtherThreads>())
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &EventLoopWatch::tick);
    m_clock.start();
    restart();
    // Filters on the application see every event of its thread.
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start();
    liveWatches().append(this);
}

EventLoopWatch::~EventLoopWatch()
{
    liveWatches().removeAll(this);
}

void EventLoopWatch::countWaitsOf(qint64 pid)
{
    if (pid > 0 && !outsidePids().contains(pid))
        outsidePids().append(pid);
}

EventLoopWatch::TestHold::TestHold()
{
    if (g_holds++ == 0) {
        for (EventLoopWatch *watch : std::as_const(liveWatches())) {
            if (watch->thread() == QThread::currentThread())
                watch->account();
        }
    }
}

EventLoopWatch::TestHold::~TestHold()
{
    if (--g_holds == 0) {
        for (EventLoopWatch *watch : std::as_const(liveWatches())) {
            if (watch->thread() == QThread::currentThread())
                watch->startAfresh();
        }
    }
}

void EventLoopWatch::restart()
{
    m_lastWallNs = m_clock.nsecsElapsed();
    m_lastQueuedNs = queuedNs();
    m_lastCpuNs = KyPlatform::threadCpuNs();
    m_others->look(true);
    m_longestNs = 0;
    m_longestDuring.clear();
    m_longestJournal.clear();
    m_journal.clear();
    m_lastStartCpuNs = KyPlatform::threadCpuNs();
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
    const qint64 cpu = KyPlatform::threadCpuNs();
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
    account();
    m_deepestNesting = qMax(m_deepestNesting, thread()->loopLevel() - m_baseLevel);
    ++m_ticks;
    if (m_onTick)
        m_onTick();
}

void EventLoopWatch::startAfresh()
{
    m_lastWallNs = m_clock.nsecsElapsed();
    m_lastQueuedNs = queuedNs();
    m_lastCpuNs = KyPlatform::threadCpuNs();
    m_others->look(true);
    m_lastStartCpuNs = m_lastCpuNs;
    m_lastStartWallNs = m_lastWallNs;
    m_journal.clear();
}

void EventLoopWatch::account()
{
    const qint64 wall = m_clock.nsecsElapsed();
    const qint64 queued = queuedNs();
    const qint64 cpu = KyPlatform::threadCpuNs();
    closeLast(cpu, wall);
    // The stretch less this thread's own waits for a processor, and less what
    // it was blocked for as long as another thread of the program waited for
    // one.
    qint64 stretch = (wall - m_lastWallNs) - qMax<qint64>(0, queued - m_lastQueuedNs);
    const qint64 blocked = qMax<qint64>(0, stretch - (cpu - m_lastCpuNs));
    stretch -= qMin(blocked, m_others->look());
    if (stretch > m_longestNs) {
        m_longestNs = stretch;
        m_longestDuring = m_phase;
        m_longestJournal = m_journal;
    }
    m_journal.clear();
    m_lastWallNs = wall;
    m_lastQueuedNs = queued;
    m_lastCpuNs = cpu;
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
