#ifndef KY_CONTEXT_H
#define KY_CONTEXT_H

// The process-wide engine context. One base context is made on first use of the
// engine manager and lives until the process ends; work off the GUI thread runs
// on a clone of it, which shares its resource store, handlers and locks.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;

// Creates the base context once; later calls do nothing. Safe from any thread.
void initBaseContext(void);

// The base context, or null when its creation failed or has not happened yet.
fz_context *baseContext(void);

// A new clone of the base context for one job on one thread; the caller drops it
// with fz_drop_context. Null (with a critical log line) when the engine refuses.
fz_context *cloneBaseContext(void);

// A context of its own for one job on one thread, sharing nothing with the base
// context: its own store (of store_limit bytes) and no locks, so that its
// allocations never wait on those of the other threads. Nothing made with it may
// reach another context. The caller drops it with fz_drop_context; null when the
// engine refuses.
fz_context *newSolitaryContext(unsigned long store_limit);

// The engine's lock callbacks: user pointer ignored, lock number 0..2.
void lockMutex(void *user, int lock);
void unlockMutex(void *user, int lock);

// Called when the engine manager is destroyed. The base context is kept.
void finBaseContext(void);

#ifdef __cplusplus
}
#endif

#endif
