#ifndef KYDOCUMENTPRELOAD_H
#define KYDOCUMENTPRELOAD_H

#include <QString>

typedef struct fz_document fz_document;
typedef struct ky_document_bytes ky_document_bytes;
typedef struct ky_outline_entry ky_outline_entry;

// The file named on the command line is read while the window is still being
// made: on a thread of its own, the file's bytes are read, the engine document
// opened and, for a file without an open password, every page object and
// annotation list looked up once (they stay parsed in the document) and the
// outline read. The document that opens the file then takes it over instead of
// starting anew.
namespace KyDocumentPreload {

// What a preload hands over; the taker owns all of it.
struct Taken
{
    ky_document_bytes *bytes = nullptr;
    fz_document *document = nullptr;
    // The outline as ky_document_load_outline reads it; count is -1 when it
    // was not read.
    ky_outline_entry *outline = nullptr;
    int outlineCount = -1;
};

// Starts reading the local file; a preload started before is dropped. GUI thread.
void start(const QString &path);

// Waits for the preload of path and hands what it read to the caller. False,
// with nothing handed over, when no preload of that file is there, it failed,
// or the file changed since. Whatever was preloaded is given up either way.
// GUI thread.
bool take(const QString &path, Taken *taken);

// Drops a preload nobody took. Runs at shutdown, before the engine closes.
void drop();

} // namespace KyDocumentPreload

#endif
