#ifndef KY_PRINT_PAGE_H
#define KY_PRINT_PAGE_H

// Draws a page of a PDF file for the printer, as the window shows it: its
// content, its annotations and its form fields with their values and
// signature pictures, each as its appearance for printing (what is hidden or
// not marked for printing is left out). Runs in the drawing helper process,
// whose limits bound what a hostile file can take.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KY_PRINT_PAGE_OK = 0,
    KY_PRINT_PAGE_FAILED = 1,
    KY_PRINT_PAGE_WRONG_PASSWORD = 2
};

// Called with each row of pixels, top to bottom, four bytes a pixel: blue,
// green, red and 255 (on a little-endian machine, the 32-bit pixels 0xffRRGGBB
// that printing paints without converting them); returns 0 to stop.
typedef int (*ky_print_page_row)(void *opaque, const unsigned char *pixels, size_t bytes);

// Draws page `page` (from 0) of the file at `path`, opened with `password`
// (empty or NULL for none), stretched over width x height pixels on white,
// and hands its rows to `row`. Returns KY_PRINT_PAGE_OK, or an error code;
// engine errors are caught here.
int ky_print_page_draw(const char *path, const char *password, int page, int width, int height,
                       ky_print_page_row row, void *opaque);

// Draws as ky_print_page_draw does, straight into `pixels`: height rows of
// width * 4 bytes, which it fills whole when it returns KY_PRINT_PAGE_OK.
int ky_print_page_draw_into(const char *path, const char *password, int page, int width, int height,
                            unsigned char *pixels);

#ifdef __cplusplus
}
#endif

#endif
