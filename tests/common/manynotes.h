#ifndef MANYNOTES_H
#define MANYNOTES_H

#include <QList>
#include <QString>

// Files whose pages carry many annotations, written directly (a few hundred
// thousand objects take seconds with the outside tools).
namespace ManyNotes {

// What one page carries: `notes` yellow notes (/Text) or squares in a grid
// over its lower part, and `links` links over its top.
struct Page
{
    int notes = 0;
    int links = 0;
    bool squares = false;
};

// A file of 595 x 842 point pages, each with the text "Page N" and what its
// entry in `pages` says. False when the file cannot be written.
bool write(const QString &path, const QList<Page> &pages);

// The number of annotations of each subtype on each page of the file, as
// pikepdf reads them: "Text:2000 Link:5" per page, pages joined by " | ";
// one line saying so when pikepdf fails.
QString annotCounts(const QString &path);

} // namespace ManyNotes

#endif
