#ifndef KYPLATFORM_MEMORY_H
#define KYPLATFORM_MEMORY_H

namespace KyPlatform {

// Sets how the C library's allocator hands memory back, for a process that
// allocates page images of megabytes again and again from several threads.
// Call once, first thing in main(), before any thread starts. Returns whether
// the allocator took every setting: false where they are not compiled in (a C
// library other than glibc) or where another allocator stands in for the C
// library's (AddressSanitizer's refuses them).
bool tuneAllocator();

// Hands the allocator's free memory inside its heaps back to the system: what
// freed objects of all sizes left between blocks still in use, which the
// allocator otherwise keeps. Takes a few milliseconds and holds the allocator
// meanwhile: call it when a burst of work has just ended, not per allocation.
void releaseFreeMemory();

} // namespace KyPlatform

#endif
