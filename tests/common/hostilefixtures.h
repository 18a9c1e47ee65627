#ifndef HOSTILEFIXTURES_H
#define HOSTILEFIXTURES_H

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Crafted files that a reader must survive, written at test time into a folder,
// and the memory measures the tests hold them to.
namespace HostileFixtures {

// The limit on a process's peak resident memory while it opens, lays out and
// draws any file of the corpus, in KiB: 1 GiB, twice that under the address
// sanitizer, whose shadow memory and quarantine come on top.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 kPeakMemoryLimitKb = 2 * 1024 * 1024;
#else
constexpr qint64 kPeakMemoryLimitKb = 1024 * 1024;
#endif

// Writes the corpus into folder: the PDF files of make_hostile_pdfs.py, a FIFO
// and a link to /dev/zero named as PDF files. Returns the file names (not
// paths), or an empty list with the reason in *error.
QStringList write(const QString &folder, QString *error);

// Writes one file of the corpus: kind is the name of its maker in
// make_hostile_pdfs.py, such as "unrenderable_page".
bool writeOne(const QString &kind, const QString &path);

// The shapes of file make_flat_pdf.py writes.
enum class FlatTree {
    // pages pages, all listed by the one node of the page tree, as `qpdf
    // --pages` writes merges.
    EveryPageOnce,
    // One page whose contents take seconds to draw, listed pages times under
    // a /Count that claims more.
    OnePageListed,
};
// Writes a file whose page tree is one node; false when it could not be made.
bool writeFlat(const QString &path, int pages, FlatTree shape = FlatTree::EveryPageOnce);

// Peak resident memory of a process (VmHWM), in KiB; -1 when unknown.
qint64 peakMemoryKb(pid_t pid);
// Resets this process's peak resident memory to its current size; false when
// the kernel did not take the request.
bool resetPeakMemory();

} // namespace HostileFixtures

#endif
