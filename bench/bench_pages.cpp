// Page-operation benchmark: every page of a real document turned a quarter
// and 100 pages deleted, through KyDocument as the page windows call it (the
// change, the save that follows and the pages taken in again), against qpdf
// doing the same as a whole rewrite: `qpdf --rotate=+90` and
// `qpdf --pages`. The change alone, made on the open engine document with
// nothing saved, is timed too. The sizes of the files written after deleting
// 100 pages and one page are set against the original's and qpdf's. See
// bench/README.md.
//
//   bench_pages [--runs N] [file.pdf ...]   (default: bench/corpus/fullrefman.pdf, N 3)
//
// BENCH_PAGES_KEEP=file.pdf keeps the file a run wrote, to look at it.
//
// Each run works on a fresh copy of the file in a child process of its own.

#include "benchtools.h"
#include "ky_context.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kymodal.h"
#include "rv_page_delete.h"
#include "rv_page_ops.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <vector>

using namespace BenchTools;

namespace {
// The first of the 100 pages deleted: from the middle of the document.
int firstDeleted(int pages)
{
    return qMax(1, pages / 2 - 50);
}

// One measurement in this process: "rotate", "delete", "delete-one",
// "rotate-alone" or "delete-alone" on a fresh copy of `file`. Prints the
// milliseconds and the size of the file afterwards in bytes.
int runChild(const QString &file, const QString &what)
{
    initBaseContext();
    KyModal::setResponder([](QDialog &) { return 0; });
    KyAppSettings::instance()->user()->setToken(QStringLiteral("bench"));
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("document.pdf"));
    if (!QFile::copy(file, copy))
        return 2;
    KyDocument doc(baseContext(), nullptr);
    if (doc.openDocument(QUrl::fromLocalFile(copy), QString()) != 1)
        return 3;
    const int pages = doc.getPageCount();
    if (pages < 102)
        return 4;
    const int first = firstDeleted(pages);

    QElapsedTimer timer;
    timer.start();
    if (what == QStringLiteral("rotate")) {
        doc.updatePageRotate(0, pages - 1, 2, 90);
    } else if (what == QStringLiteral("delete")) {
        doc.deletePage(first, first + 99);
    } else if (what == QStringLiteral("delete-one")) {
        doc.deletePage(first, first);
    } else {
        QMutexLocker engine(&doc.engineMutex());
        pdf_document *pdf = pdf_document_from_fz_document(doc.engineContext(), doc.engineDocument());
        if (what == QStringLiteral("rotate-alone")) {
            std::vector<int> numbers(static_cast<size_t>(pages));
            std::vector<int> angles(static_cast<size_t>(pages), 90);
            for (int page = 0; page < pages; ++page)
                numbers[size_t(page)] = page;
            rv_rotate_pages(doc.engineContext(), pdf, numbers.data(), angles.data(), pages);
        } else {
            rv_delete_pages(doc.engineContext(), pdf, first, first + 99);
        }
    }
    const double elapsed = msSince(timer);
    bool done = false;
    {
        QMutexLocker engine(&doc.engineMutex());
        fz_context *ctx = doc.engineContext();
        pdf_document *pdf = pdf_document_from_fz_document(ctx, doc.engineDocument());
        fz_try(ctx)
        {
            if (what.startsWith(QStringLiteral("rotate")))
                done = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pdf_lookup_page_obj(ctx, pdf, pages - 1),
                                                                PDF_NAME(Rotate)))
                    == 90;
            else if (what == QStringLiteral("delete-one"))
                done = pdf_count_pages(ctx, pdf) == pages - 1;
            else
                done = pdf_count_pages(ctx, pdf) == pages - 100;
        }
        fz_catch(ctx)
            done = false;
    }
    // BENCH_PAGES_KEEP names where the file written is kept, to look at it.
    const QString keep = qEnvironmentVariable("BENCH_PAGES_KEEP");
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(copy, keep);
    }
    out() << (done ? elapsed : -1.0) << " " << QFileInfo(copy).size() << "\n";
    out().flush();
    return done ? 0 : 5;
}

// The milliseconds of one measurement in a child process, or -1; the size of
// the file it left in *bytes when given.
double timeChild(const QString &file, const QString &what, qint64 *bytes = nullptr)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), what, file });
    if (!child.waitForFinished(3600 * 1000) || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> fields = lines.isEmpty() ? QList<QByteArray>() : lines.last().split(' ');
    if (bytes)
        *bytes = fields.size() > 1 ? fields.at(1).toLongLong() : -1;
    return fields.isEmpty() ? -1 : fields.first().toDouble();
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

bool benchOne(const QString &file, int runs)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("qpdf.pdf"));
    int pages = 0;
    {
        QProcess count;
        count.start(QStringLiteral("qpdf"), { QStringLiteral("--show-npages"), file });
        count.waitForFinished(600 * 1000);
        pages = count.readAllStandardOutput().trimmed().toInt();
    }
    if (pages < 102) {
        out() << file << ": needs more than 101 pages\n";
        return false;
    }
    const int first = firstDeleted(pages);
    const QString kept = QStringLiteral("1-%1,%2-z").arg(first).arg(first + 101);

    const QString keptOne = QStringLiteral("1-%1,%2-z").arg(first).arg(first + 2);

    std::vector<double> rotate, rotateAlone, qpdfRotate, remove, removeAlone, qpdfRemove;
    qint64 removedBytes = -1, qpdfRemovedBytes = -1, removedOneBytes = -1, qpdfRemovedOneBytes = -1;
    for (int run = 0; run < runs; ++run) {
        rotate.push_back(timeChild(file, QStringLiteral("rotate")));
        qpdfRotate.push_back(timeTool(QStringLiteral("qpdf"), { QStringLiteral("--rotate=+90"), file, target }));
        rotateAlone.push_back(timeChild(file, QStringLiteral("rotate-alone")));
        remove.push_back(timeChild(file, QStringLiteral("delete"), &removedBytes));
        qpdfRemove.push_back(timeTool(QStringLiteral("qpdf"),
                                      { file, QStringLiteral("--pages"), file, kept, QStringLiteral("--"), target }));
        qpdfRemovedBytes = fileSize(target);
        removeAlone.push_back(timeChild(file, QStringLiteral("delete-alone")));
    }
    timeChild(file, QStringLiteral("delete-one"), &removedOneBytes);
    timeTool(QStringLiteral("qpdf"), { file, QStringLiteral("--pages"), file, keptOne, QStringLiteral("--"), target });
    qpdfRemovedOneBytes = fileSize(target);
    const qint64 originalBytes = fileSize(file);
    const double rotateMs = median(rotate);
    const double qpdfRotateMs = median(qpdfRotate);
    const double removeMs = median(remove);
    const double qpdfRemoveMs = median(qpdfRemove);

    out() << QFileInfo(file).fileName() << ": " << pages << " pages, median of " << runs << " runs\n";
    out() << "  rotate every page + save: " << ms(rotateMs) << "; the change alone " << ms(median(rotateAlone))
          << "; qpdf --rotate=+90: " << ms(qpdfRotateMs) << "; ratio " << ratio(rotateMs, qpdfRotateMs)
          << " (target 0.3x), the change alone " << ratio(median(rotateAlone), qpdfRotateMs) << "\n";
    out() << "  delete 100 pages + save: " << ms(removeMs) << "; the change alone " << ms(median(removeAlone))
          << "; qpdf --pages: " << ms(qpdfRemoveMs) << "; ratio " << ratio(removeMs, qpdfRemoveMs)
          << " (target 0.5x), the change alone " << ratio(median(removeAlone), qpdfRemoveMs) << "\n";
    // The file after a deletion: no larger than the original, near qpdf's.
    out() << "  file size, original " << originalBytes << " bytes; 100 pages deleted: " << removedBytes
          << " (qpdf --pages " << qpdfRemovedBytes << ", ratio " << ratio(double(removedBytes), double(qpdfRemovedBytes))
          << "); one page deleted: " << removedOneBytes << " (qpdf --pages " << qpdfRemovedOneBytes << ", ratio "
          << ratio(double(removedOneBytes), double(qpdfRemovedOneBytes)) << "; target at most the original)\n";
    out().flush();
    return rotateMs > 0 && removeMs > 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    nameApplication();
    QStringList args = app.arguments().mid(1);
    const int childAt = int(args.indexOf(QStringLiteral("--child")));
    if (childAt >= 0 && childAt + 2 < args.size())
        return runChild(args.at(childAt + 2), args.at(childAt + 1));
    int runs = 3;
    const int runsAt = int(args.indexOf(QStringLiteral("--runs")));
    if (runsAt >= 0 && runsAt + 1 < args.size()) {
        runs = qMax(1, args.at(runsAt + 1).toInt());
        args.remove(runsAt, 2);
    }
    return benchDocuments(args, [runs](const QString &file) { return benchOne(file, runs); });
}
