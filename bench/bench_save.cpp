// Saving benchmark. For each document, in a child process of its own:
//
//  - one note placed and saved in place through KyDocument::saveDocument, the
//    reload included, against `mutool clean` of the same file (the engine's own
//    rewrite, as a whole process), with the saved file's size against the
//    original's; medians of alternating runs;
//  - an unchanged save as, and whether the copy is the file byte for byte;
//  - a rectangle and a note on every tenth page (--every) and a text box on the
//    first, saved as a copy.
//
// Then the one-note save of the first document on its first 100 and 500 pages
// and whole (subsets made with `qpdf --pages`, a flat page tree), to show how
// the save grows with the page count. See bench/README.md.
//
//   bench_save [--every N] [--runs N] [file.pdf ...]   (default: bench/corpus/fullrefman.pdf)

#include "benchtools.h"
#include "ky_context.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kymodal.h"
#include "kysigndata.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <sys/resource.h>

namespace {
// The stream lives from its first use until the process exits, so all output goes through one
// buffer and keeps its order. Text waits in that buffer, which is why callers flush before
// starting a long child run.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Reads nanoseconds and divides, so fractions of a millisecond survive into the medians.
double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// ru_maxrss is in kilobytes on Linux and is a high-water mark that never falls. That is why each
// mode is measured in a process of its own.
long peakMemoryKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Takes the list by value, so sorting leaves the caller's order alone. An even count averages the
// two middle values: 10, 20, 40, 50 gives 30. An empty list gives -1, which ms() prints as n/a.
double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// A negative value is the mark of a measurement that failed, not a time.
QString ms(double value)
{
    return value < 0 ? QStringLiteral("n/a") : QString::number(value, 'f', 0) + QStringLiteral(" ms");
}

// Ours divided by theirs: 500 against 1000 gives "0.50x". A failed measurement on our side, or a
// zero or failed one on theirs, gives n/a, which also rules out a division by zero.
QString ratio(double ours, double theirs)
{
    return ours < 0 || theirs <= 0 ? QStringLiteral("n/a") : QString::number(ours / theirs, 'f', 2) + QLatin1Char('x');
}

// Blocks for up to an hour. The time covers the whole process, its start included. A tool that
// cannot start, crashes, runs too long or exits with a non-zero code returns false and sets
// *elapsed to -1.
bool run(const QString &program, const QStringList &arguments, double *elapsed = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool ok = process.waitForFinished(3600 * 1000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (elapsed)
        *elapsed = ok ? msSince(timer) : -1;
    return ok;
}

// Sets what all the benchmark's items share and inserts the item into the document. Callers fill
// in the fields of the particular type afterwards, through the returned pointer.
KySignData *place(KyDocument &doc, int page, KySignType::Type type, const QRectF &rect)
{
    KySignData *item = doc.createSignData();
    item->setSignType(type);
    item->setPageNumber(page);
    item->setPageSize(doc.getPageSize(page));
    item->setRectInPDF(rect);
    // A note takes the odd number of its page's pair and any other type the even one, so a
    // rectangle and a note on the same page stay apart: on page index 3 they get 1000006 and
    // 1000007.
    item->setTmpAnnotNum(1000000 + page * 2 + (type == KySignType::AnnotData ? 1 : 0));
    item->setAuthor(QStringLiteral("bench"));
    doc.insertSignData(page, item);
    return item;
}

// The note starts at x = 200, clear of the rectangle that annotatedSaveAs puts on the same page,
// which ends at x = 160.
void placeNote(KyDocument &doc, int page)
{
    KySignData *note = place(doc, page, KySignType::AnnotData, QRectF(200, 60, 20, 20));
    note->setContent(QStringLiteral("checked"));
    note->setFillColor(QStringLiteral("#FFD700"));
}

// A copy of `file` in `dir`, opened in `doc`: the copy's path, or empty.
QString openCopy(KyDocument &doc, const QTemporaryDir &dir, const QString &file)
{
    // Saving in place writes to the opened file, so the work is done on a copy and the original
    // stays as the reference for sizes and bytes. QFile::copy does not overwrite, so each
    // directory can serve only one call.
    const QString copy = dir.filePath(QStringLiteral("source.pdf"));
    if (!QFile::copy(file, copy) || doc.openDocument(QUrl::fromLocalFile(copy), QString()) != 1)
        return {};
    return copy;
}

// One note saved in place, and mutool clean of the same file, `runs` times in
// turn. Prints "NOTE <pages> <save ms> <clean ms> <size ratio>" for the parent.
int noteRuns(const QString &file, int runs)
{
    QList<double> saves;
    QList<double> cleans;
    double sizeRatio = 0;
    int pages = 0;
    for (int i = 0; i < runs; ++i) {
        // A new directory and document for each run, so every save starts from the unsaved
        // original. The directory is declared first and therefore removed last, after the document
        // is gone.
        QTemporaryDir dir;
        KyDocument doc(baseContext(), nullptr);
        const QString source = openCopy(doc, dir, file);
        if (source.isEmpty())
            return 3;
        pages = doc.getPageCount();
        // Page numbers count from 0, so a document of 5 pages gets its note on index 2, the middle
        // one.
        placeNote(doc, pages / 2);
        // Started after opening and placing, so only the save is timed.
        QElapsedTimer timer;
        timer.start();
        const int result = doc.saveDocument();
        saves.append(msSince(timer));
        if (result != 0)
            return 4;
        // Overwritten in each run: the ratio reported is the last run's, not a median.
        sizeRatio = double(QFileInfo(source).size()) / double(QFileInfo(file).size());
        double clean = -1;
        // Cleans the original, not the copy with the note. A failure does not end the runs; it
        // leaves -1 in the list.
        run(QStringLiteral("mutool"), { QStringLiteral("clean"), file, dir.filePath(QStringLiteral("clean.pdf")) },
            &clean);
        cleans.append(clean);
    }
    // noteFigures splits this line at single spaces and expects exactly five fields, so a change
    // here needs the same change there.
    out() << "NOTE " << pages << ' ' << median(saves) << ' ' << median(cleans) << ' ' << sizeRatio << '\n';
    return 0;
}

// An unchanged save as: its time and whether the copy is the file.
int unchangedSaveAs(const QString &file)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("copy.pdf"));
    KyDocument doc(baseContext(), nullptr);
    if (openCopy(doc, dir, file).isEmpty())
        return 3;
    QElapsedTimer timer;
    timer.start();
    const int result = doc.saveDocumentAs(target);
    const double saveMs = msSince(timer);
    // Compared with the original file, not with the copy that was opened.
    QFile a(file);
    QFile b(target);
    // Both files are read whole into memory, and this happens before runChild reports the peak, so
    // it counts towards that figure.
    const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
    out() << "  unchanged save as (the document follows the copy): " << ms(saveMs) << ", result " << result
          << ", the file byte for byte: " << (same ? "yes" : "NO") << '\n';
    return result == 0 && same ? 0 : 4;
}

// Many annotations and a text box, saved as a copy.
int annotatedSaveAs(const QString &file, int every)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("annotated.pdf"));
    KyDocument doc(baseContext(), nullptr);
    QElapsedTimer timer;
    // Runs from before the copy is made, so the open time includes copying the file.
    timer.start();
    if (openCopy(doc, dir, file).isEmpty())
        return 3;
    const double openMs = msSince(timer);
    const int pages = doc.getPageCount();
    int placed = 0;
    // Starts at the first page: 25 pages with a step of 10 give pages 0, 10 and 20, so 6
    // annotations. The step must be at least 1 for the loop to end; main sees to that.
    for (int page = 0; page < pages; page += every) {
        KySignData *rect = place(doc, page, KySignType::AnnotRectData, QRectF(40, 60, 120, 50));
        rect->setThickness(2);
        rect->setBorderColor(QStringLiteral("#D02020"));
        placeNote(doc, page);
        placed += 2;
    }
    KySignData *box = place(doc, 0, KySignType::TextData, QRectF(60, 120, 260, 40));
    box->setFontName(QStringLiteral("DejaVu Sans"));
    box->setFontSizeInPDF(14);
    box->setTextColor(QStringLiteral("#000000"));
    // Latin and Chinese characters together, so the save has to handle text beyond the Latin
    // script.
    box->setText(QStringLiteral("Reviewed 审阅"));

    timer.restart();
    const int result = doc.saveDocumentAs(QUrl::fromLocalFile(target).toString());
    const double saveMs = msSince(timer);
    double clean = -1;
    // One run on the file without annotations, as a yardstick only: if mutool fails, the figures
    // read n/a and the result below is unaffected.
    run(QStringLiteral("mutool"), { QStringLiteral("clean"), file, dir.filePath(QStringLiteral("clean.pdf")) },
        &clean);
    out() << "  open: " << ms(openMs) << '\n';
    out() << "  " << placed << " annotations + 1 text box, save as (write + reload): " << ms(saveMs) << ", result "
          << result << ", file " << QString::number(double(QFileInfo(target).size()) / QFileInfo(file).size(), 'f', 3)
          << "x the original; mutool clean: " << ms(clean) << "; ratio " << ratio(saveMs, clean) << '\n';
    return result == 0 ? 0 : 4;
}

// The child's side of the benchmark. The base context comes first because each mode builds its
// KyDocument on it, and the responder answers dialogs with 0 so that no run waits for a user. Any
// mode other than "note" or "copy" runs the annotated save.
int runChild(const QString &mode, const QString &file, int every, int runs)
{
    initBaseContext();
    KyModal::setResponder([](QDialog &) { return 0; });
    KyAppSettings::instance()->user()->setToken(QStringLiteral("bench"));
    int result = 0;
    if (mode == QLatin1String("note"))
        result = noteRuns(file, runs);
    else if (mode == QLatin1String("copy"))
        result = unchangedSaveAs(file);
    else
        result = annotatedSaveAs(file, every);
    // The documents are gone by now, but the high-water mark still includes them. printChild looks
    // for this prefix.
    out() << "PEAK " << peakMemoryKb() / 1024 << '\n';
    out().flush();
    return result;
}

// The defaults stand for a failed run: pages stays 0 when no NOTE line arrived, and main tests
// that before using the other fields.
struct NoteFigures
{
    int pages = 0;
    double saveMs = -1;
    double cleanMs = -1;
    double sizeRatio = 0;
};

// Runs a child in a private home; its lines, or nothing when it failed.
QStringList child(const QStringList &arguments)
{
    // New for each call and deleted on return, so no child finds a cache or settings left by an
    // earlier one.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard output is parsed line by line, so errors must stay out of it; they are shown only
    // on failure, cut to the last 400 characters.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardOutput);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    const bool ok = process.waitForFinished(3600 * 1000) && process.exitCode() == 0;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                                       Qt::SkipEmptyParts);
    if (!ok) {
        out() << "  failed (" << arguments.join(QLatin1Char(' ')) << "): "
              << QString::fromUtf8(process.readAllStandardError()).right(400) << '\n';
        return {};
    }
    return lines;
}

// Prints the lines of a child meant for the reader; returns its peak memory.
long printChild(const QStringList &lines)
{
    // "PEAK 812" becomes 812 and is not printed; NOTE lines are dropped.
    long peak = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("PEAK ")))
            peak = std::max(peak, line.mid(5).toLong());
        else if (!line.startsWith(QLatin1String("NOTE ")))
            out() << line << '\n';
    }
    return peak;
}

// Runs the note mode in a child and reads its NOTE line, ignoring the PEAK line. A failed child
// yields no lines, so the defaults come back.
NoteFigures noteFigures(const QString &file, int runs)
{
    NoteFigures figures;
    const QStringList lines = child({ QStringLiteral("--runs"), QString::number(runs), QStringLiteral("--child"),
                                      QStringLiteral("note"), file });
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 5 && parts.first() == QLatin1String("NOTE")) {
            figures.pages = parts.at(1).toInt();
            figures.saveMs = parts.at(2).toDouble();
            figures.cleanMs = parts.at(3).toDouble();
            figures.sizeRatio = parts.at(4).toDouble();
        }
    }
    return figures;
}

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("NOT MET");
}
} // namespace

// The same executable is parent and child: with --child it does one measurement and returns,
// otherwise it starts children and judges their figures. The exit code is 0 only when no failure
// was counted.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    BenchTools::nameApplication();
    QStringList args = app.arguments().mid(1);
    // Removes the option and its value from args, so that what remains can be taken as file names.
    // Zero or a word that is not a number becomes 1, so "--runs 0" means one run.
    const auto option = [&args](const QString &name, int fallback) {
        const int at = int(args.indexOf(name));
        if (at < 0 || at + 1 >= args.size())
            return fallback;
        const int value = qMax(1, args.at(at + 1).toInt());
        args.remove(at, 2);
        return value;
    };
    const int every = option(QStringLiteral("--every"), 10);
    const int runs = option(QStringLiteral("--runs"), 3);
    const int childAt = int(args.indexOf(QStringLiteral("--child")));
    // Needs both a mode and a file after --child.
    if (childAt >= 0 && childAt + 2 < args.size())
        return runChild(args.at(childAt + 1), args.at(childAt + 2), every, runs);

    if (args.isEmpty())
        args << QStringLiteral(QUILLO_SOURCE_DIR "/bench/corpus/fullrefman.pdf");
    int failures = 0;
    for (const QString &file : std::as_const(args)) {
        if (!QFileInfo::exists(file)) {
            out() << file << ": missing (run bench/fetch-corpus.sh)\n";
            ++failures;
            continue;
        }
        out() << QFileInfo(file).fileName() << ": "
              << QString::number(double(QFileInfo(file).size()) / (1024 * 1024), 'f', 1) << " MB\n";
        out().flush();
        const NoteFigures note = noteFigures(file, runs);
        if (note.pages <= 0) {
            ++failures;
            continue;
        }
        // With a clean of 1000 ms the save may take up to 500 ms. Without a mutool time the goal
        // counts as not met.
        const bool fast = note.cleanMs > 0 && note.saveMs <= 0.5 * note.cleanMs;
        const bool small = note.sizeRatio <= 1.1;
        out() << "  one note saved in place (write + reload), median of " << runs << ": " << ms(note.saveMs)
              << "; mutool clean: " << ms(note.cleanMs) << "; ratio " << ratio(note.saveMs, note.cleanMs)
              << " (goal 0.5x: " << verdict(fast) << "); file " << QString::number(note.sizeRatio, 'f', 4)
              << "x the original (goal 1.1x: " << verdict(small) << ")\n";
        out().flush();
        long peak = 0;
        for (const QString &mode : { QStringLiteral("copy"), QStringLiteral("annotate") }) {
            const QStringList lines = child({ QStringLiteral("--every"), QString::number(every),
                                              QStringLiteral("--child"), mode, file });
            // A child that succeeds prints at least its PEAK line, so an empty list means failure.
            if (lines.isEmpty())
                ++failures;
            peak = std::max(peak, printChild(lines));
            out().flush();
        }
        out() << "  peak memory: " << peak << " MB\n";
        // Missing one goal or both adds a single failure.
        if (!fast || !small)
            ++failures;
    }

    // How the save grows with the page count: the first document's first 100
    // and 500 pages, and the whole, each with the same one note.
    const QString first = args.first();
    if (QFileInfo::exists(first)) {
        QTemporaryDir dir;
        QList<NoteFigures> table;
        // 0 stands for the whole document. The order runs from small to large, which the growth
        // line relies on when it compares the first row with the last.
        for (int count : { 100, 500, 0 }) {
            QString subset = first;
            if (count > 0) {
                subset = dir.filePath(QStringLiteral("first-%1.pdf").arg(count));
                // qpdf rejects a range beyond the last page, so a document of 300 pages gets no
                // 500-page row. The skipped row is not counted as a failure.
                if (!run(QStringLiteral("qpdf"), { QStringLiteral("--empty"), QStringLiteral("--pages"), first,
                                                   QStringLiteral("1-%1").arg(count), QStringLiteral("--"), subset })) {
                    out() << "qpdf could not make the subset of " << count << " pages\n";
                    continue;
                }
            }
            const NoteFigures figures = noteFigures(subset, runs);
            // Only rows with pages are kept, so the division by row.pages below cannot be by zero.
            // For example, 250 ms on 500 pages shows as 500 ms per 1000.
            if (figures.pages > 0)
                table.append(figures);
        }
        out() << "\none note saved in place, by page count (" << QFileInfo(first).fileName() << ", medians of " << runs
              << "):\n";
        out() << "| pages | save | per 1000 pages | mutool clean | ratio | size |\n";
        out() << "| ---: | ---: | ---: | ---: | ---: | ---: |\n";
        for (const NoteFigures &row : std::as_const(table))
            out() << "| " << row.pages << " | " << ms(row.saveMs) << " | "
                  << ms(row.saveMs * 1000.0 / row.pages) << " | " << ms(row.cleanMs) << " | "
                  << ratio(row.saveMs, row.cleanMs) << " | " << QString::number(row.sizeRatio, 'f', 4) << "x |\n";
        if (table.size() >= 2 && table.first().saveMs > 0) {
            const NoteFigures &small = table.first();
            const NoteFigures &large = table.last();
            out() << "growth from " << small.pages << " to " << large.pages << " pages: save x"
                  << QString::number(large.saveMs / small.saveMs, 'f', 1) << ", mutool clean x"
                  << QString::number(large.cleanMs / small.cleanMs, 'f', 1) << ", pages x"
                  << QString::number(double(large.pages) / small.pages, 'f', 1)
                  << " (linear when the save grows no faster than the pages)\n";
        }
    }
    out().flush();
    return failures == 0 ? 0 : 1;
}
