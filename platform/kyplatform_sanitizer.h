#ifndef KYPLATFORM_SANITIZER_H
#define KYPLATFORM_SANITIZER_H

namespace KyPlatform {

// Whether a sanitizer's allocator stands in for the C library's: it serves
// every block, so the C library's heap is never set up and holds nothing.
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

} // namespace KyPlatform

#endif
