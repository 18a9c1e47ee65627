#ifndef KYPLATFORM_MEMORY_H
#define KYPLATFORM_MEMORY_H

namespace KyPlatform {

// Sets how the C library's allocator hands memory back, for a process that
// allocates page images of megabytes again and again from several threads.
// Call once, first thing in main(), before any thread starts.
void tuneAllocator();

} // namespace KyPlatform

#endif
