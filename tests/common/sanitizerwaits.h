#ifndef SANITIZERWAITS_H
#define SANITIZERWAITS_H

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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

} // namespace QuilloTest

#endif
