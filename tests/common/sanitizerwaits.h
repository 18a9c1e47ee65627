#ifndef SANITIZERWAITS_H
#define SANITIZERWAITS_H

#include "kyplatform_sanitizer.h"

// Under the address sanitizer (a debug build) our code runs up to ten times
// slower than in a plain build, under the undefined-behaviour sanitizer (a
// debug build too) up to six times. A wait that only guards against a hang,
// and the longest the window may be held, are multiplied by this, so that they
// stay far above what the slow build takes and still end a frozen run.
namespace QuilloTest {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 8;
#elif defined(QUILLO_UBSAN_BUILD)
constexpr int kSanitizerSlowdown = 6;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kSanitizerSlowdown = 8;
#else
constexpr int kSanitizerSlowdown = 1;
#endif
#else
constexpr int kSanitizerSlowdown = 1;
#endif

// Whether a sanitizer's allocator stands in for the C library's. It holds
// freed blocks in a quarantine and pads every block, so what a process lets go
// of does not show in its resident memory, and memory figures say nothing.
constexpr bool kSanitizerAllocator = KyPlatform::kSanitizerAllocator;

// The pages of a long document whose work must still run when the test
// closes it: a sanitizer's debug build stamps them tens of times slower, and
// a fifth of them keeps it running longer than a plain build's.
constexpr int longWorkPages(int plainPages)
{
    return kSanitizerSlowdown > 1 ? plainPages / 5 : plainPages;
}

} // namespace QuilloTest

#endif
