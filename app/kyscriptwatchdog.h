#ifndef KYSCRIPTWATCHDOG_H
#define KYSCRIPTWATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QJSEngine;

// Interrupts a script engine once its script has run longer than a budget.
// Time spent in a box the script opened (between pause() and resume()) does not
// count. The watch runs on its own thread from construction to destruction;
// pause, resume and fired may be called from the engine's thread.
class KyScriptWatchdog
{
public:
    KyScriptWatchdog(QJSEngine *engine, std::chrono::milliseconds budget);
    ~KyScriptWatchdog();

    KyScriptWatchdog(const KyScriptWatchdog &) = delete;
    KyScriptWatchdog &operator=(const KyScriptWatchdog &) = delete;

    void pause();
    void resume();
    // Whether the budget ran out and the engine was interrupted.
    bool fired() const;

private:
    void watch();

    using Clock = std::chrono::steady_clock;

    QJSEngine *m_engine;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Clock::duration m_remaining;
    Clock::time_point m_runningSince;
    int m_pauses = 0;
    bool m_stopped = false;
    bool m_fired = false;
    std::thread m_thread;
};

#endif
