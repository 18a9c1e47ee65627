#include "kyplatform_memory.h"

#include "kyplatform_sanitizer.h"

// Any C library header defines __GLIBC__ for glibc.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace KyPlatform {

bool tuneAllocator()
{
#ifdef __GLIBC__
    // mallopt() returns 1 for a setting it took.
    bool took = true;
    // Page images and tiles are megabytes each and come and go with every view.
    // glibc raises its threshold for mapping blocks of their own to the largest
    // block freed, after which such images come from the heap, where the holes
    // they leave stay with the process. A fixed threshold keeps them mapped,
    // and so returned whole when freed.
    took = mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1 && took;
    // Free memory at the top of the heap goes back once it passes a megabyte.
    took = mallopt(M_TRIM_THRESHOLD, 1024 * 1024) == 1 && took;
    // Every thread that allocates (render, text, cache writers, the scene graph,
    // QML) would otherwise get an arena of its own, each keeping its free memory.
    // Fewer than 8 makes the threads of start-up (page survey, fonts, keychain,
    // QML loader) wait on the GUI thread's arena while the window is made.
    took = mallopt(M_ARENA_MAX, 8) == 1 && took;
    return took;
#else
    return false;
#endif
}

void releaseFreeMemory()
{
#ifdef __GLIBC__
    // Under a sanitizer the C library's heap was never set up: trimming it
    // from several threads at once reads arenas that were never made.
    if (!kSanitizerAllocator)
        malloc_trim(0);
#endif
}

} // namespace KyPlatform
