#include "ky_context.h"
#include "ky_engine_memory.h"

#include <mupdf/fitz.h>

#include <QLoggingCategory>

#include <array>
#include <mutex>

Q_LOGGING_CATEGORY(lcEngine, "quillo.engine")

namespace {

constexpr size_t kStoreLimit = 268435456; // 256 MiB shared by the base context and its clones

// The engine asks for three locks: allocator, FreeType and glyph cache.
static_assert(FZ_LOCK_MAX == 3, "the lock table assumes the engine's three locks");
std::array<std::mutex, FZ_LOCK_MAX> &lockTable()
{
    static std::array<std::mutex, FZ_LOCK_MAX> table;
    return table;
}

std::mutex &creationMutex()
{
    static std::mutex mutex;
    return mutex;
}

fz_context *g_baseContext = nullptr;

} // namespace

extern "C" void lockMutex(void *, int lock)
{
    lockTable()[static_cast<size_t>(lock)].lock();
}

extern "C" void unlockMutex(void *, int lock)
{
    lockTable()[static_cast<size_t>(lock)].unlock();
}

extern "C" void initBaseContext(void)
{
    std::lock_guard<std::mutex> guard(creationMutex());
    if (g_baseContext)
        return;

    static fz_locks_context locks = { &lockTable(), lockMutex, unlockMutex };
    // Clones share the base context's allocator: every context of the program
    // counts against one engine total.
    fz_context *ctx = fz_new_context(ky_engine_allocator(), &locks, kStoreLimit);
    if (!ctx) {
        qCCritical(lcEngine) << "Failed to initialize MuPDF base context";
        return;
    }

    bool registered = true;
    fz_try(ctx)
        fz_register_document_handlers(ctx);
    fz_catch(ctx)
        registered = false;
    if (!registered)
        qCWarning(lcEngine) << "document handlers could not be registered:" << fz_caught_message(ctx);
    g_baseContext = ctx;
}

extern "C" fz_context *baseContext(void)
{
    std::lock_guard<std::mutex> guard(creationMutex());
    return g_baseContext;
}

extern "C" fz_context *cloneBaseContext(void)
{
    fz_context *base = baseContext();
    fz_context *clone = base ? fz_clone_context(base) : nullptr;
    if (!clone)
        qCCritical(lcEngine) << "Failed to clone fz_context";
    return clone;
}

extern "C" fz_context *newSolitaryContext(unsigned long store_limit)
{
    fz_context *ctx = fz_new_context(ky_engine_allocator(), nullptr, store_limit);
    if (!ctx) {
        qCWarning(lcEngine) << "the engine refused a context of its own";
        return nullptr;
    }
    bool registered = true;
    fz_try(ctx)
        fz_register_document_handlers(ctx);
    fz_catch(ctx)
        registered = false;
    if (!registered) {
        qCWarning(lcEngine) << "document handlers could not be registered:" << fz_caught_message(ctx);
        fz_drop_context(ctx);
        return nullptr;
    }
    return ctx;
}

extern "C" void finBaseContext(void)
{
    qCDebug(lcEngine) << "fin_base_context!!!";
    // Wait for any engine work still holding a lock to leave it; the context itself
    // stays alive because other exit handlers may still reach it.
    for (std::mutex &m : lockTable()) {
        if (m.try_lock())
            m.unlock();
    }
}
