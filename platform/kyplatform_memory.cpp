#include "kyplatform_memory.h"

// Any C library header defines __GLIBC__ for glibc.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace KyPlatform {

void tuneAllocator()
{
#ifdef __GLIBC__
    // Page images and tiles are megabytes each and come and go with every view.
    // glibc raises its threshold for mapping blocks of their own to the largest
    // block freed, after which such images come from the heap, where the holes
    // they leave stay with the process. A fixed threshold keeps them mapped,
    // and so returned whole when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Free memory at the top of the heap goes back once it passes a megabyte.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // Every thread that allocates (render, text, cache writers, the scene graph,
    // QML) would otherwise get an arena of its own, each keeping its free memory.
    // Fewer than 8 makes the threads of start-up (page survey, fonts, keychain,
    // QML loader) wait on the GUI thread's arena while the window is made.
    mallopt(M_ARENA_MAX, 8);
#endif
}

void releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace KyPlatform
