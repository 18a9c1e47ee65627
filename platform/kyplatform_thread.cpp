/*
 * Adds up the kernel and user time the system has charged to the calling thread, using the
 * thread-times call on Windows and a per-thread clock elsewhere.
 */
#include "kyplatform_thread.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <ctime>
#endif

namespace KyPlatform {

qint64 threadCpuNs()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return -1;
    const auto ticks = [](const FILETIME &time) {
        // Joins the two 32-bit halves: high 1 and low 5 give 4294967301.
        return (qint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // Counted in 100 ns ticks.
    return (ticks(kernel) + ticks(user)) * 100;
#else
    timespec now {};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return -1;
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
}

} // namespace KyPlatform
