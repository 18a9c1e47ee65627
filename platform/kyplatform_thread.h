#ifndef KYPLATFORM_THREAD_H
#define KYPLATFORM_THREAD_H

#include <QtGlobal>

namespace KyPlatform {

// The processor time the calling thread has used, in nanoseconds: unlike the
// clock it does not move while the thread waits for a processor on a busy
// machine. -1 where the system does not tell.
qint64 threadCpuNs();

} // namespace KyPlatform

#endif
