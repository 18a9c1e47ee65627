#ifndef KYDOCUMENTPRELOAD_H
#define KYDOCUMENTPRELOAD_H

#include "rv_file_identity.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class KyPageSurvey;
class QObject;

typedef struct fz_document fz_document;
typedef struct ky_document_bytes ky_document_bytes;

// Files are read and opened on a thread of their own, so that a huge or
// damaged file (the engine scans a file without a sound cross-reference
// whole) never holds the window's thread: the file is read (a large one is
// kept open and read as it is needed, never whole into memory), a file that
// shows nothing of a PDF in its first megabyte is refused at once, and the
// engine document is opened. For a file without an open password, the page
// count the file claims is checked as opening checks it and the survey of
// every page started; a tree that fails that check is checked whole there
// instead. The file named on the command line is started this way while the
// window is still being made; the document that opens a file then takes what
// was read instead of starting anew.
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
    // The file holds nothing of a PDF where a PDF starts; nothing else is set.
    bool notPdf = false;
    // The file could not be read at all (gone, no permission, no regular file).
    bool unreadable = false;
    // What the file was when it was read.
    rv_file_identity identity{};
    // The engine's table of the document's objects is mostly numbers that hold
    // nothing (KY_TABLE_WASTE_LIMIT): a damaged encrypted file read without
    // the password that would let it be renumbered.
    bool sparse = false;
};

// The bytes at a file's start in which a PDF shows its header or an object.
constexpr qint64 kPdfSignatureWindow = qint64(1) << 20;

// Whether head (the first kPdfSignatureWindow bytes of a file) shows a "%PDF-"
// header or an object ("12 0 obj"), as every PDF the engine can read does.
bool looksLikePdf(const QByteArray &head);

// Starts reading the local file; a preload started before and not taken is
// given up. GUI thread.
void start(const QString &path);

// Waits for the preload of path and hands what it read to the caller. False,
// with nothing handed over, when no preload of that file is there, it failed,
// or the file changed since; also when it is sparse and a password is given,
// so that the file is read again with it. Whatever was preloaded is given up
// either way. The wait blocks the calling thread: the window's own opens use
// readLater. GUI thread.
bool take(const QString &path, const QByteArray &password, Taken *taken);

// Reads and opens path as start does (the page count and survey only when
// pages is set), and waits for it as take does. With a password, a document
// that the password opens and whose repair left a sparse table of objects is
// renumbered on the reading thread (ky_document_authenticate_renumbered),
// so that neither the window's thread nor the memory pays for it later.
// False when the file cannot be read or opened (taken->notPdf tells a file
// that is no PDF). GUI thread.
bool read(const QString &path, bool pages, const QByteArray &password, Taken *taken);

// What readLater hands over: the taker owns all of it. A null document
// means the file could not be read or opened, as read's false does.
using Done = std::function<void(Taken &taken)>;

// Reads and opens path as read does, without waiting: done gets what was read
// on the GUI thread, through its event queue, never from inside this call.
// The preload of start is taken when it is of this file (a preload of another
// file is given up, as take gives it up), unless it is sparse and a password
// is given: the file is then read again with it. done is not called once context is
// gone or the ticket is cancelled; what was read is dropped then. Returns the
// ticket. GUI thread.
quint64 readLater(const QString &path, bool pages, const QByteArray &password, QObject *context, Done done);

// Gives up the read of the ticket: done is not called. Returns at once, even
// while the file is still being read. Unknown or finished tickets do nothing.
// GUI thread.
void cancel(quint64 ticket);

// Drops every preload nobody took, waiting for reads still running. Runs at
// shutdown, before the engine closes.
void drop();

} // namespace KyDocumentPreload

#endif
