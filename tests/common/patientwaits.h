#ifndef PATIENTWAITS_H
#define PATIENTWAITS_H

// Every test source is compiled with this header first (see tests/CMakeLists.txt).
//
// The tests share their machine with other work: a CI runner's other jobs, a
// parallel build, the other test programs. A wait for a state ends as soon as
// the state comes, so its limit only says when a run is taken for hung, and
// that limit is set far above what a loaded machine needs. Qt's QTRY_* macros
// give up after 5 s, or after the limit a test names, which a machine loaded
// three times over its cores can pass while a window lays itself out; here
// every such wait lasts at least kPatientWaitMs.

#include <QTest>

#include "sanitizerwaits.h"

namespace QuilloTest {

constexpr int kPatientWaitMs = 60000 * kSanitizerSlowdown;

constexpr int patientWait(int timeoutMs)
{
    return timeoutMs > kPatientWaitMs ? timeoutMs : kPatientWaitMs;
}

} // namespace QuilloTest

#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                   \
    const int qt_test_timeoutValue = QuilloTest::patientWait(timeout);                             \
    const int qt_test_step = 50;                                                                   \
    {                                                                                              \
        QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step)                                   \
    }

#endif
