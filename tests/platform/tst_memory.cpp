#include "quillotest.h"

#include "kyplatform_memory.h"

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// AddressSanitizer (and the thread and memory sanitizers, which do the same)
// brings an allocator of its own in place of the C library's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLO_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUILLO_OWN_ALLOCATOR 1
#endif
#endif

// The allocator as the program sets it up: blocks the size of page images are
// mapped of their own, however large a block freed before them.
class PlatformMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    void imageSizedBlocksStayMappedAfterALargerOneIsFreed();
};

void PlatformMemoryTest::imageSizedBlocksStayMappedAfterALargerOneIsFreed()
{
#if defined(QUILLO_OWN_ALLOCATOR)
    QSKIP("a sanitizer's allocator stands in for the C library's: its settings and mappings do not exist");
#elif !defined(__GLIBC__)
    QSKIP("the allocator settings are compiled in for glibc only");
#else
    // Here the C library's allocator is the one in use: it must take them all.
    QVERIFY(KyPlatform::tuneAllocator());
    // A page image of 8 MB comes and goes. Left to itself, glibc would raise
    // its threshold to that size and take the next images from the heap.
    void *large = std::malloc(8 << 20);
    QVERIFY(large);
    std::free(large);
    const size_t mappedBefore = mallinfo2().hblkhd;
    void *tile = std::malloc(2 << 20);
    QVERIFY(tile);
    const size_t mappedWith = mallinfo2().hblkhd;
    std::free(tile);
    QVERIFY2(mappedWith >= mappedBefore + (2 << 20), qPrintable(QString::number(mappedWith - mappedBefore)));
    // And freed, it is given back.
    QCOMPARE(mallinfo2().hblkhd, mappedBefore);
#endif
}

QUILLO_TEST_MAIN(PlatformMemoryTest)
#include "tst_memory.moc"
