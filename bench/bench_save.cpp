// Saving benchmark: annotates a real document through KyDocument (a rectangle
// and a note on every tenth page, a text box on the first) and saves it as a
// copy, the reload included, then compares with `mutool clean` of the same file,
// the engine's own rewrite. See bench/README.md.
//
//   bench_save [--every N] [file.pdf ...]   (default: bench/corpus/fullrefman.pdf)
//
// Each document runs in a child process of its own, so that its peak memory is its own.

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

#include <sys/resource.h>

namespace {
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

long peakMemoryKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double timeMutoolClean(const QString &in, const QString &outPath)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("mutool"), { QStringLiteral("clean"), in, outPath });
    if (!process.waitForFinished(3600 * 1000) || process.exitCode() != 0)
        return -1;
    return msSince(timer);
}

KySignData *place(KyDocument &doc, int page, KySignType::Type type, const QRectF &rect)
{
    KySignData *item = doc.createSignData();
    item->setSignType(type);
    item->setPageNumber(page);
    item->setPageSize(doc.getPageSize(page));
    item->setRectInPDF(rect);
    item->setTmpAnnotNum(1000000 + page * 2 + (type == KySignType::AnnotData ? 1 : 0));
    item->setAuthor(QStringLiteral("bench"));
    doc.insertSignData(page, item);
    return item;
}

int runChild(const QString &file, int every)
{
    initBaseContext();
    KyModal::setResponder([](QDialog &) { return 0; });
    KyAppSettings::instance()->user()->setToken(QStringLiteral("bench"));
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.pdf"));
    const QString target = dir.filePath(QStringLiteral("annotated.pdf"));
    if (!QFile::copy(file, source))
        return 2;

    KyDocument doc(baseContext(), nullptr);
    QElapsedTimer timer;
    timer.start();
    if (doc.openDocument(QUrl::fromLocalFile(source), QString()) != 1)
        return 3;
    const double openMs = msSince(timer);
    const int pages = doc.getPageCount();
    int placed = 0;
    for (int page = 0; page < pages; page += every) {
        KySignData *rect = place(doc, page, KySignType::AnnotRectData, QRectF(40, 60, 120, 50));
        rect->setThickness(2);
        rect->setBorderColor(QStringLiteral("#D02020"));
        KySignData *note = place(doc, page, KySignType::AnnotData, QRectF(200, 60, 20, 20));
        note->setContent(QStringLiteral("checked"));
        note->setFillColor(QStringLiteral("#FFD700"));
        placed += 2;
    }
    KySignData *box = place(doc, 0, KySignType::TextData, QRectF(60, 120, 260, 40));
    box->setFontName(QStringLiteral("DejaVu Sans"));
    box->setFontSizeInPDF(14);
    box->setTextColor(QStringLiteral("#000000"));
    box->setText(QStringLiteral("Reviewed 审阅"));

    timer.restart();
    const int result = doc.saveDocumentAs(QUrl::fromLocalFile(target).toString());
    const double saveMs = msSince(timer);
    const long peak = peakMemoryKb();

    const double cleanMs = timeMutoolClean(source, dir.filePath(QStringLiteral("clean.pdf")));
    out() << QFileInfo(file).fileName() << ": " << pages << " pages, " << placed << " annotations + 1 text box\n";
    out() << "  open: " << QString::number(openMs, 'f', 0) << " ms\n";
    out() << "  save as (write + reload): " << QString::number(saveMs, 'f', 0) << " ms, result " << result
          << "; mutool clean: " << QString::number(cleanMs, 'f', 0) << " ms; ratio "
          << (cleanMs > 0 ? QString::number(saveMs / cleanMs, 'f', 2) + QLatin1Char('x') : QStringLiteral("n/a"))
          << "\n";
    out() << "  peak memory: " << peak / 1024 << " MB (file " << QFileInfo(file).size() / (1024 * 1024) << " MB)\n";
    out().flush();
    return result == 0 ? 0 : 4;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.tolmar.Varnel"));
    QApplication::setApplicationName(QStringLiteral("Quillo"));
    QStringList args = app.arguments().mid(1);
    int every = 10;
    const int everyAt = int(args.indexOf(QStringLiteral("--every")));
    if (everyAt >= 0 && everyAt + 1 < args.size()) {
        every = qMax(1, args.at(everyAt + 1).toInt());
        args.remove(everyAt, 2);
    }
    const int childAt = int(args.indexOf(QStringLiteral("--child")));
    if (childAt >= 0 && childAt + 1 < args.size())
        return runChild(args.at(childAt + 1), every);

    if (args.isEmpty())
        args << QStringLiteral(QUILLO_SOURCE_DIR "/bench/corpus/fullrefman.pdf");
    int failures = 0;
    for (const QString &file : std::as_const(args)) {
        if (!QFileInfo::exists(file)) {
            out() << file << ": missing (run bench/fetch-corpus.sh)\n";
            ++failures;
            continue;
        }
        // A private home, so that no cache or setting of the user is touched.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--every"), QString::number(every), QStringLiteral("--child"), file });
        if (!child.waitForFinished(3600 * 1000) || child.exitCode() != 0)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
