#ifndef NOTETHREADS_H
#define NOTETHREADS_H

#include <QString>
#include <QStringList>

// Notes with their replies and pop-ups, written into a fixture and read back
// from a file by pikepdf, for the tests of copying pages between documents.
namespace NoteThreads {

// Two pages labelled "N1" and "N2". Page 1 holds a note "note" by "Ann" with
// its pop-up, two replies to it ("first reply", with a pop-up, and "second
// reply", whose pop-up the page does not list) and "reply to the reply",
// listed before the reply it answers. Page 2 holds "stray reply", which
// answers the note on page 1.
bool writeThreadPdf(const QString &path);

// The annotations of the file, page by page in /Annots order, one line each:
// "p<page> <Subtype> <Contents>", then " > <Contents>" of the /IRT annotation
// when that is listed on the same page (" > elsewhere" when it is not), then
// " +popup" when /Popup names a pop-up of the same page whose /Parent leads
// back. A pop-up reads "p<page> Popup of <Contents of its /Parent>" ("of
// elsewhere" when the parent is not on its page). The last line counts the
// page and annotation objects the whole file holds: "objects: <pages> pages,
// <annotations> annotations", which shows a copy pulling in source objects
// the pages do not list. Empty when pikepdf fails.
QStringList describe(const QString &path);

} // namespace NoteThreads

#endif
