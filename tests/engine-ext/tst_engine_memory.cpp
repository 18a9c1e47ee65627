#include "quillotest.h"

#include "ky_engine_memory.h"

#include <mupdf/fitz.h>

namespace {

constexpr size_t kMb = size_t(1) << 20;

// A compressed picture of side x side grey samples: drawn, its decoded
// pixels go into the context's store.
fz_image *greyPicture(fz_context *ctx, int side)
{
    const QByteArray header = "P5 " + QByteArray::number(side) + ' ' + QByteArray::number(side) + " 255\n";
    const QByteArray bytes = header + QByteArray(side * side, '\x80');
    fz_image *image = nullptr;
    fz_buffer *buffer = nullptr;
    fz_var(image);
    fz_var(buffer);
    fz_try(ctx)
    {
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                size_t(bytes.size()));
        image = fz_new_image_from_buffer(ctx, buffer);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, buffer);
    fz_catch(ctx)
        image = nullptr;
    return image;
}

// fz_malloc, which throws where fz_malloc_no_throw returns null: whether it
// returned a block (freed again) or threw the engine's out-of-memory.
bool mallocSucceeds(fz_context *ctx, size_t size, int *error = nullptr)
{
    void *block = nullptr;
    int caught = 0;
    fz_var(block);
    fz_try(ctx)
        block = fz_malloc(ctx, size);
    fz_catch(ctx)
        caught = fz_caught(ctx);
    if (error)
        *error = caught;
    fz_free(ctx, block);
    return block != nullptr;
}

} // namespace

// The engine's allocator: it counts what it hands out and refuses blocks past
// its limits, which the engine turns into its own out-of-memory error.
class TestEngineMemory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void blockPastTheCapIsRefused();
    void countsWhatItHandsOut();
    void totalIsHeld();
    void drawingHasABudget();
    void refusalEmptiesTheStoreFirst();

private:
    fz_context *m_ctx = nullptr;
};

void TestEngineMemory::init()
{
    // A context of its own, with its own store, on the program's allocator.
    m_ctx = fz_new_context(ky_engine_allocator(), nullptr, 64 * kMb);
    QVERIFY(m_ctx);
}

void TestEngineMemory::cleanup()
{
    fz_drop_context(m_ctx);
    m_ctx = nullptr;
    ky_engine_set_memory_limit(0);
}

void TestEngineMemory::blockPastTheCapIsRefused()
{
    const size_t before = ky_engine_memory_in_use();
    QVERIFY(!fz_malloc_no_throw(m_ctx, KY_ENGINE_MAX_BLOCK + 1));
    int error = 0;
    QVERIFY(!mallocSucceeds(m_ctx, size_t(10800000000ull), &error));
    QCOMPARE(error, int(FZ_ERROR_MEMORY));
    // A block that fits cannot grow past the cap either; it stays as it was.
    char *block = static_cast<char *>(fz_malloc_no_throw(m_ctx, kMb));
    QVERIFY(block);
    block[kMb - 1] = 'x';
    QVERIFY(!fz_realloc_no_throw(m_ctx, block, KY_ENGINE_MAX_BLOCK + 1));
    QCOMPARE(block[kMb - 1], 'x');
    fz_free(m_ctx, block);
    QCOMPARE(ky_engine_memory_in_use(), before);
}

void TestEngineMemory::countsWhatItHandsOut()
{
    const size_t before = ky_engine_memory_in_use();
    void *block = fz_malloc_no_throw(m_ctx, 3 * kMb);
    QVERIFY(block);
    QVERIFY(ky_engine_memory_in_use() >= before + 3 * kMb);
    block = fz_realloc_no_throw(m_ctx, block, 7 * kMb);
    QVERIFY(block);
    QVERIFY(ky_engine_memory_in_use() >= before + 7 * kMb);
    block = fz_realloc_no_throw(m_ctx, block, kMb);
    QVERIFY(block);
    QVERIFY(ky_engine_memory_in_use() < before + 2 * kMb);
    fz_free(m_ctx, block);
    QCOMPARE(ky_engine_memory_in_use(), before);
}

void TestEngineMemory::totalIsHeld()
{
    // By default half the machine's memory, at least 1 GB.
    QVERIFY(ky_engine_memory_limit() >= 1024 * kMb);
    ky_engine_set_memory_limit(ky_engine_memory_in_use() + 32 * kMb);
    QVERIFY(!mallocSucceeds(m_ctx, 48 * kMb));
    void *first = fz_malloc_no_throw(m_ctx, 20 * kMb);
    QVERIFY(first);
    // Together they would pass the total.
    QVERIFY(!mallocSucceeds(m_ctx, 20 * kMb));
    fz_free(m_ctx, first);
    QVERIFY(mallocSucceeds(m_ctx, 20 * kMb));
}

void TestEngineMemory::drawingHasABudget()
{
    ky_engine_drawing outer = ky_engine_begin_drawing(8 * kMb);
    void *first = fz_malloc_no_throw(m_ctx, 5 * kMb);
    QVERIFY(first);
    QVERIFY(!fz_malloc_no_throw(m_ctx, 4 * kMb));
    // What the drawing frees makes room again: a retry of the refused size
    // that succeeds takes the refusal back.
    fz_free(m_ctx, first);
    void *second = fz_malloc_no_throw(m_ctx, 4 * kMb);
    QVERIFY(second);
    fz_free(m_ctx, second);
    QCOMPARE(ky_engine_end_drawing(outer), 0);

    outer = ky_engine_begin_drawing(8 * kMb);
    QVERIFY(!mallocSucceeds(m_ctx, 9 * kMb));
    QVERIFY(mallocSucceeds(m_ctx, 7 * kMb));
    QCOMPARE(ky_engine_end_drawing(outer), 1);
    // Outside a drawing only the block cap and the total hold.
    QVERIFY(mallocSucceeds(m_ctx, 9 * kMb));

    // A drawing within a drawing keeps its own budget and count.
    outer = ky_engine_begin_drawing(64 * kMb);
    const ky_engine_drawing inner = ky_engine_begin_drawing(kMb);
    QVERIFY(!mallocSucceeds(m_ctx, 2 * kMb));
    QCOMPARE(ky_engine_end_drawing(inner), 1);
    QVERIFY(mallocSucceeds(m_ctx, 2 * kMb));
    QCOMPARE(ky_engine_end_drawing(outer), 0);
}

void TestEngineMemory::refusalEmptiesTheStoreFirst()
{
    // 4 MB of decoded pixels kept in the store, then a drawing of 2 MB asks
    // for 5 MB: the engine empties its store, asks again and gets the block.
    fz_image *image = greyPicture(m_ctx, 2048);
    QVERIFY(image);
    fz_pixmap *pixels = nullptr;
    fz_var(pixels);
    fz_try(m_ctx)
        pixels = fz_get_pixmap_from_image(m_ctx, image, nullptr, nullptr, nullptr, nullptr);
    fz_catch(m_ctx)
        pixels = nullptr;
    QVERIFY(pixels);
    fz_drop_pixmap(m_ctx, pixels);

    const ky_engine_drawing outer = ky_engine_begin_drawing(2 * kMb);
    int error = 0;
    const bool granted = mallocSucceeds(m_ctx, 5 * kMb, &error);
    QCOMPARE(ky_engine_end_drawing(outer), 0);
    QVERIFY2(granted, qPrintable(QString::number(error)));

    // With nothing left to free, the refusal ends as an error, not a loop.
    const ky_engine_drawing again = ky_engine_begin_drawing(2 * kMb);
    QVERIFY(!mallocSucceeds(m_ctx, 5 * kMb, &error));
    QCOMPARE(error, int(FZ_ERROR_MEMORY));
    QCOMPARE(ky_engine_end_drawing(again), 1);
    fz_drop_image(m_ctx, image);
}

QUILLO_TEST_MAIN(TestEngineMemory)
#include "tst_engine_memory.moc"
