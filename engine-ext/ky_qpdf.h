#ifndef KY_QPDF_H
#define KY_QPDF_H

// Packing a PDF file through qpdf's library: the one place that includes
// qpdf. The engine cannot write object streams; qpdf can, and it compresses
// every Flate stream again at the highest level on the way. A file is opened
// from its bytes, given the changes the compression made (pictures encoded
// again, the modification date) and written packed. Holds no engine document
// and takes no lock, so it may run on any thread; one handle is used by one
// thread at a time. No function throws.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ky_qpdf_document ky_qpdf_document;

// Opens the complete PDF file in `data`, which must outlive the handle. An
// encrypted file needs its `password` (user or owner, null for none). Null,
// with the reason in `error` (when given), when qpdf cannot read it.
ky_qpdf_document *ky_qpdf_open(const unsigned char *data, size_t length, const char *password, char *error,
                               size_t error_size);

void ky_qpdf_close(ky_qpdf_document *doc);

// The number of pages, or -1 when qpdf cannot read the page tree.
int ky_qpdf_count_pages(ky_qpdf_document *doc);

// Replaces the data of the picture `num` `gen` by a baseline JPEG of
// `width` x `height` pixels, 8 bits per component, in the colour space the
// picture already names. -1 when that object is no stream, else 0.
int ky_qpdf_replace_picture(ky_qpdf_document *doc, int num, int gen, const unsigned char *jpeg, size_t length,
                            int width, int height);

// Deletes the pages first .. last (0-based) as the engine's page deletion
// does (ky_page_leftovers.h): the widgets of the deleted pages leave the form,
// with the fields left without widgets; named destinations of a deleted page
// go (the engine would otherwise refuse the whole outline); links, outline
// entries, actions and the opening view that go to one lose that destination,
// and any other reference to a deleted page or its annotations goes, so that
// nothing keeps the deleted pages in a rewrite. Page labels stay as they are.
// The page tree is left flat, every inherited attribute on its pages. When
// `expected_pages` is not negative, a file whose page count qpdf reads
// otherwise is refused: qpdf would then delete other pages than the engine
// shows. 0, or -1 with the reason in `error` (when given).
int ky_qpdf_delete_pages(ky_qpdf_document *doc, int first, int last, int expected_pages, char *error,
                         size_t error_size);

// Dates the document with `when` (seconds since the epoch) as every save does:
// the Info dictionary's /ModDate, made when the file has none, and the XMP
// dates of the catalog's metadata. 0, or -1 when qpdf failed.
int ky_qpdf_stamp_dates(ky_qpdf_document *doc, int64_t when);

// Writes the document with its objects packed into compressed object streams,
// every Flate stream compressed again at level 9, uncompressed streams
// compressed and objects that nothing refers to left out. An encrypted file
// keeps its encryption: the same passwords open the result. A file that qpdf
// found damaged on the way is refused. On success 0 and
// a buffer of the caller's in *out (release it with free()) of *out_length
// bytes; else -1 with the reason in `error` (when given).
int ky_qpdf_write_packed(ky_qpdf_document *doc, unsigned char **out, size_t *out_length, char *error,
                         size_t error_size);

// Writes the document with its objects packed into compressed object streams
// and objects that nothing refers to left out; streams are written as they
// are (uncompressed ones compressed), which keeps the write quick. An
// encrypted file keeps its encryption. The result and failures as for
// ky_qpdf_write_packed.
int ky_qpdf_write_object_streams(ky_qpdf_document *doc, unsigned char **out, size_t *out_length, char *error,
                                 size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
