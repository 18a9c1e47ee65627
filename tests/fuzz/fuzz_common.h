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
enum { FUZZ_MAX_PAGES = 8 };

// Draws the page with its annotations at the dpi (as the window shows it),
// drawn smaller when that would pass *budget pixels; what was drawn is taken
// from *budget. The image's text is read as well. Nothing is drawn once the
// budget is spent.
void fuzz_render_page(fz_context *ctx, fz_document *doc, int page, double dpi, double *budget);

// A file of this process's own folder (removed at exit) for what a harness
// writes; name is a plain file name.
const char *fuzz_temp_path(const char *name);

// Opens the file at path as fuzz_open does, draws its first page and closes it.
void fuzz_reopen_file(fz_context *ctx, const char *path);

// The input as the program would see two files: split before its second
// "%PDF-" header; without one both are the whole input.
void fuzz_split(const uint8_t *data, size_t size, const uint8_t **first, size_t *first_size,
                const uint8_t **second, size_t *second_size);

// A number from the input's last bytes, for the choices a user would make
// (which page, where): stable for an input, different between inputs.
unsigned fuzz_choice(const uint8_t *data, size_t size);

#endif
