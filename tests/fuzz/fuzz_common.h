#ifndef FUZZ_COMMON_H
#define FUZZ_COMMON_H

// What the harnesses share: one engine context for the process, quiet about
// the warnings a damaged file makes, and the file's bytes opened as the
// program opens them. Each harness drives one path of the program's engine
// layer over the fuzzer's input; the engine layer must catch every engine
// error, so any crash, leak or sanitizer report is a fault of ours or one our
// calls lead the engine into.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stddef.h>
#include <stdint.h>

// The process's context: made on first use, with a store of 64 MB.
fz_context *fuzz_context(void);

// The input opened as the program opens a file (the engine's authentication
// with the empty password and the page tree checked); null when the engine
// refuses it. *pages receives the page count. Drop with fuzz_close.
fz_document *fuzz_open(fz_context *ctx, const uint8_t *data, size_t size, int *pages);
void fuzz_close(fz_context *ctx, fz_document *doc);

// Pages past this are not visited: the paths are the same on every page.
enum { FUZZ_MAX_PAGES = 3 };

#endif
