#ifndef KY_ENGINE_MEMORY_H
#define KY_ENGINE_MEMORY_H

// The memory the engine may take. Every context of the program allocates
// through one allocator that counts the bytes it hands out and refuses:
//  - any single block over KY_ENGINE_MAX_BLOCK,
//  - any block that would take the engine past its total (half the machine's
//    memory, at least 1 GB),
//  - while a thread draws, any block that would take that drawing past its
//    budget (what the thread holds now against what it held when the drawing
//    began).
// A refusal is the engine's own out-of-memory: it first empties its store,
// then throws, and the caller's fz_catch turns it into an error. A few
// kilobytes of a hostile file that ask for gigabytes thus fail the page, not
// the machine.
//
// The allocator takes no lock and may be called from any thread, with or
// without the engine's allocation lock held.

#include <mupdf/fitz.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// No block the engine asks for is larger: the decoded picture of a 1200 dpi
// A4 scan in colour takes 400 MB.
#define KY_ENGINE_MAX_BLOCK ((size_t)512 << 20)

// What one drawing of a page may hold beyond what its thread held before it.
#define KY_ENGINE_DRAWING_BYTES ((size_t)1 << 30)

// The allocator to create every engine context with.
const fz_alloc_context *ky_engine_allocator(void);

// The bytes the engine holds now, counted as the C library hands them out.
size_t ky_engine_memory_in_use(void);

// The total the engine may hold. 0 sets it back to half the machine's memory
// (at least 1 GB); tests set a smaller one.
size_t ky_engine_memory_limit(void);
void ky_engine_set_memory_limit(size_t bytes);

// Opens a drawing on this thread with the given budget and returns what must
// be handed to ky_engine_end_drawing, which closes it. Drawings on one thread
// may nest; each keeps its own budget.
typedef struct ky_engine_drawing
{
	long long held_before;
	size_t budget;
	int open;
	int refused;          // blocks refused that no retry of the same size got
	size_t last_refused;  // the size of the last refusal, until a retry gets it
} ky_engine_drawing;

ky_engine_drawing ky_engine_begin_drawing(size_t budget);

// Closes this thread's drawing and returns how many blocks it was refused
// in the end. The engine goes on past a picture it could not get the memory
// for and leaves it out: a drawing that was refused memory is incomplete.
int ky_engine_end_drawing(ky_engine_drawing previous);

#ifdef __cplusplus
}
#endif

#endif
