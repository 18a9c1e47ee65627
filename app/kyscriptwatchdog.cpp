/*
 * Sleeps on a condition variable until the script's deadline, which pause() and resume() move
 * under the shared mutex, then sets the engine's interrupt flag from the watch thread. The
 * destructor wakes that thread and joins it.
 */
#include "kyscriptwatchdog.h"

#include <QJSEngine>

KyScriptWatchdog::KyScriptWatchdog(QJSEngine *engine, std::chrono::milliseconds budget)
    : m_engine(engine)
    , m_remaining(budget)
    , m_runningSince(Clock::now())
{
    m_thread = std::thread([this] { watch(); });
}

KyScriptWatchdog::~KyScriptWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void KyScriptWatchdog::pause()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the outermost pause() books time: with 5 s left and 2 s run, 3 s remain for the
    // matching resume().
    if (m_pauses++ == 0)
        m_remaining -= Clock::now() - m_runningSince;
    m_wake.notify_all();
}

void KyScriptWatchdog::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pauses == 0)
        return;
    if (--m_pauses == 0)
        m_runningSince = Clock::now();
    m_wake.notify_all();
}

bool KyScriptWatchdog::fired() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fired;
}

void KyScriptWatchdog::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopped && !m_fired) {
        if (m_pauses > 0) {
            m_wake.wait(lock);
            continue;
        }
        const Clock::time_point deadline = m_runningSince + m_remaining;
        m_wake.wait_until(lock, deadline);
        // The deadline is computed afresh, since pause() and resume() may have moved it during the
        // wait.
        if (!m_stopped && m_pauses == 0 && Clock::now() >= m_runningSince + m_remaining) {
            m_fired = true;
            m_engine->setInterrupted(true);
        }
    }
}
