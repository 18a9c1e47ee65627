#include "ky_engine_memory.h"

#include <mupdf/fitz.h>

#include <malloc.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

// The sizes counted are those the C library gives each block
// (malloc_usable_size), so no header is kept before a block: what the engine
// frees is counted off by the same measure, whoever allocated it.

enum { kLeastTotalMb = 1024 };

static atomic_llong in_use;
static atomic_size_t total_limit;

// What this thread holds: blocks it allocated less blocks it freed. Blocks
// that another thread frees are counted off there, so the figure only means
// something as a difference over one drawing.
static _Thread_local long long thread_held;
static _Thread_local ky_engine_drawing drawing;

static size_t machine_half(void)
{
	const long pages = sysconf(_SC_PHYS_PAGES);
	const long page_size = sysconf(_SC_PAGESIZE);
	const size_t least = (size_t)kLeastTotalMb << 20;
	size_t half;
	if (pages <= 0 || page_size <= 0)
		return least;
	half = (size_t)pages / 2 * (size_t)page_size;
	return half > least ? half : least;
}

static size_t limit(void)
{
	size_t bytes = atomic_load_explicit(&total_limit, memory_order_relaxed);
	if (bytes == 0)
	{
		bytes = machine_half();
		atomic_store_explicit(&total_limit, bytes, memory_order_relaxed);
	}
	return bytes;
}

// Whether `more` bytes may be added to what the engine and this thread's
// drawing hold; when they may, the engine's total counts them already.
static int take(size_t more)
{
	long long before;
	if (more > KY_ENGINE_MAX_BLOCK)
		return 0;
	if (drawing.open && thread_held - drawing.held_before + (long long)more > (long long)drawing.budget)
		return 0;
	before = atomic_fetch_add_explicit(&in_use, (long long)more, memory_order_relaxed);
	if (before + (long long)more > (long long)limit())
	{
		atomic_fetch_sub_explicit(&in_use, (long long)more, memory_order_relaxed);
		return 0;
	}
	return 1;
}

static void count(long long change)
{
	thread_held += change;
}

// The engine answers a refusal by emptying its store and asking again: a
// refusal counts against a drawing only when no retry of its size succeeds.
static void refused(size_t size)
{
	if (!drawing.open)
		return;
	if (drawing.last_refused != size)
		++drawing.refused;
	drawing.last_refused = size;
}

static void granted(size_t size)
{
	if (drawing.open && drawing.last_refused && drawing.last_refused == size)
	{
		--drawing.refused;
		drawing.last_refused = 0;
	}
}

// The engine writes its large blocks whole as soon as it has them: a table
// of objects is cleared, a pixmap filled. Taken a small page at a time, a
// block of a quarter of a gigabyte costs tens of thousands of page faults,
// seconds on a virtual machine; in huge pages it costs a few hundred.
enum { kHugePageBlock = 8 << 20 };

static void advise_huge_pages(void *block, size_t size)
{
#ifdef MADV_HUGEPAGE
	const long page_size = sysconf(_SC_PAGESIZE);
	uintptr_t start, end;
	if (size < kHugePageBlock || page_size <= 0)
		return;
	start = ((uintptr_t)block + (uintptr_t)page_size - 1) & ~((uintptr_t)page_size - 1);
	end = ((uintptr_t)block + size) & ~((uintptr_t)page_size - 1);
	if (end > start)
		madvise((void *)start, end - start, MADV_HUGEPAGE);
#else
	(void)block;
	(void)size;
#endif
}

static void *engine_malloc(void *user, size_t size)
{
	void *block;
	long long extra;
	(void)user;
	if (!take(size))
	{
		refused(size);
		return NULL;
	}
	block = malloc(size);
	if (!block)
	{
		atomic_fetch_sub_explicit(&in_use, (long long)size, memory_order_relaxed);
		refused(size);
		return NULL;
	}
	granted(size);
	advise_huge_pages(block, size);
	// The library may give a little more than asked: that is counted too.
	extra = (long long)malloc_usable_size(block) - (long long)size;
	atomic_fetch_add_explicit(&in_use, extra, memory_order_relaxed);
	count((long long)size + extra);
	return block;
}

static void engine_free(void *user, void *block)
{
	long long size;
	(void)user;
	if (!block)
		return;
	size = (long long)malloc_usable_size(block);
	free(block);
	atomic_fetch_sub_explicit(&in_use, size, memory_order_relaxed);
	count(-size);
}

static void *engine_realloc(void *user, void *old, size_t size)
{
	long long old_size, new_size;
	size_t growth;
	void *block;
	if (!old)
		return engine_malloc(user, size);
	if (size == 0)
	{
		engine_free(user, old);
		return NULL;
	}
	old_size = (long long)malloc_usable_size(old);
	growth = (long long)size > old_size ? size - (size_t)old_size : 0;
	if (size > KY_ENGINE_MAX_BLOCK || !take(growth))
	{
		refused(size);
		return NULL;
	}
	block = realloc(old, size);
	if (!block)
	{
		atomic_fetch_sub_explicit(&in_use, (long long)growth, memory_order_relaxed);
		refused(size);
		return NULL;
	}
	granted(size);
	advise_huge_pages(block, size);
	new_size = (long long)malloc_usable_size(block);
	atomic_fetch_add_explicit(&in_use, new_size - old_size - (long long)growth, memory_order_relaxed);
	count(new_size - old_size);
	return block;
}

const fz_alloc_context *ky_engine_allocator(void)
{
	static const fz_alloc_context allocator = { NULL, engine_malloc, engine_realloc, engine_free };
	return &allocator;
}

size_t ky_engine_memory_in_use(void)
{
	const long long bytes = atomic_load_explicit(&in_use, memory_order_relaxed);
	return bytes > 0 ? (size_t)bytes : 0;
}

size_t ky_engine_memory_limit(void)
{
	return limit();
}

void ky_engine_set_memory_limit(size_t bytes)
{
	atomic_store_explicit(&total_limit, bytes ? bytes : machine_half(), memory_order_relaxed);
}

ky_engine_drawing ky_engine_begin_drawing(size_t budget)
{
	const ky_engine_drawing previous = drawing;
	drawing.held_before = thread_held;
	drawing.budget = budget;
	drawing.open = 1;
	drawing.refused = 0;
	drawing.last_refused = 0;
	return previous;
}

int ky_engine_end_drawing(ky_engine_drawing previous)
{
	const int refusals = drawing.refused;
	drawing = previous;
	return refusals;
}
