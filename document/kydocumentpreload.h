#ifndef KYDOCUMENTPRELOAD_H
#define KYDOCUMENTPRELOAD_H

#include <QSizeF>
#include <QString>

#include <memory>

class KyPageSurvey;

typedef struct fz_document fz_document;
typedef struct ky_document_bytes ky_document_bytes;

// The file named on the command line is read while the window is still being
// made: on a thread of its own, the file's bytes are read and the engine
// document opened. For a file without an open password, the page count the
// file claims is checked as opening checks it and the survey of every page
// started; a tree that fails that check is checked whole there instead. The
// document that opens the file then takes it over instead of starting anew.
namespace KyDocumentPreload {

// What a preload hands over; the taker owns all of it.
struct Taken
{
    ky_document_bytes *bytes = nullptr;
    fz_document *document = nullptr;
    // The claimed page count (ky_document_claimed_page_count) and the first
    // page's size, with the survey of the whole file; -1 when not read.
    int claimedPages = -1;
    QSizeF firstPage;
    std::shared_ptr<KyPageSurvey> survey;
    // The page count of a tree that was checked whole instead (0 when it
    // holds no page); -1 when not checked.
    int checkedPages = -1;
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
