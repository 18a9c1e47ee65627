#ifndef SANITIZERWAITS_H
#define SANITIZERWAITS_H

// Under the address sanitizer (a debug build) our code runs up to ten times
// slower than in a plain build. A wait that only guards against a hang is
// multiplied by this, so that it stays far above what the slow build takes and
// still ends a frozen run; no test asserts how long anything took.
namespace QuilloTest {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kSanitizerSlowdown = 8;
#else
constexpr int kSanitizerSlowdown = 1;
#endif
#else
constexpr int kSanitizerSlowdown = 1;
#endif

} // namespace QuilloTest

#endif
