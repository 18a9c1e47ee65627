// Stamping benchmark: a tiled text watermark and a header/footer on every page
// of real documents, three ways.
//   one step   - every page in one undoable step on the calling thread, as
//                the window's thread did it before the stamping moved beside it;
//   in bites   - the same pages in bites of a few tens of milliseconds, each
//                its own step (KyDecorationRun::runHere), the file written by
//                the engine compared byte for byte with the one step's;
//   beside     - KyDocument::applyWaterMark / applyHeaderFooter as the window
//                calls them: the time to the end and the longest stretch the
//                window's thread went without handling an event meanwhile.
// See bench/README.md.
//
//   bench_decorations [--beside-only] [file.pdf ...]   (default: /work/corpus/gnuplot.pdf)
//   --beside-only leaves out the one step, which takes minutes on thousands of pages.

#include "benchtools.h"
#include "documentcopy.h"
#include "eventloopwatch.h"
#include "ky_context.h"
#include "kydecorationrun.h"
#include "kydocument.h"
#include "kyheaderfootersetmodel.h"
#include "kywatermarkmodel.h"
#include "rv_header_footer.h"
#include "rv_stamp_session.h"
#include "rv_watermark.h"

#include <mupdf/pdf.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace BenchTools;

namespace {

const char *const kText = "QUILLO BENCH 水印";

int stampPage(fz_context *ctx, pdf_document *pdf, int page, bool header)
{
    if (header)
        return rv_add_header_footer(ctx, pdf, page, "Quillo", nullptr, "2026-12-17", nullptr, "第 1 页", nullptr, 10,
                                    int(0xff000000), 72, 72, 36, 36);
    return rv_add_text_watermark(ctx, pdf, page, kText, 24, int(0xffff0000), 0.5f, 300, 150, 45, 1, 1);
}

// The file with what differs from one save to the next blanked out: the
// identifier the engine makes up afresh and the stamps' dates (to the second).
QByteArray withoutId(QByteArray file)
{
    static const QRegularExpression varying(
        QStringLiteral("/ID *\\[ *<[0-9A-Fa-f]*> *<[0-9A-Fa-f]*> *\\]|\\(D:[0-9]{14}[^)]*\\)"));
    const QString text = QString::fromLatin1(file);
    QRegularExpressionMatchIterator it = varying.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        file.replace(match.capturedStart(), match.capturedLength(), QByteArray(match.capturedLength(), ' '));
    }
    return file;
}

struct Bytes
{
    double ms = -1;
    QByteArray file;
};

// Stamps every page of the file with the engine alone, in one step or in
// bites, and writes the result with the engine's plain save.
Bytes engineStamp(const QString &file, const QString &out, bool header, bool bites)
{
    Bytes result;
    fz_context *ctx = baseContext();
    fz_document *doc = nullptr;
    pdf_document *pdf = nullptr;
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, QFile::encodeName(file).constData());
        pdf = pdf_specifics(ctx, doc);
    }
    fz_catch(ctx)
        return result;
    rv_stamp_session *session = pdf ? rv_stamp_session_begin(ctx, pdf) : nullptr;
    if (!session) {
        fz_drop_document(ctx, doc);
        return result;
    }
    const int pages = pdf_count_pages(ctx, pdf);
    using Step = std::function<void(fz_context *, pdf_document *)>;
    const auto run = [](fz_context *c, pdf_document *p, void *opaque) { (*static_cast<Step *>(opaque))(c, p); };
    QElapsedTimer timer;
    timer.start();
    if (!bites) {
        Step step = [&](fz_context *c, pdf_document *p) {
            for (int i = 0; i < pages; ++i)
                stampPage(c, p, i, header);
        };
        rv_stamp_session_step(ctx, pdf, session, "one step", !header, 0, pages - 1, run, &step);
    } else {
        QMutex lock;
        KyDecorationRun::runHere(lock, ctx, pages, [&](fz_context *c, int from, int to) {
            Step step = [&](fz_context *cc, pdf_document *p) {
                for (int i = from; i < to; ++i)
                    stampPage(cc, p, i, header);
            };
            return rv_stamp_session_step(c, pdf, session, "bite", !header && from == 0, from, to - 1, run, &step)
                == 0;
        });
    }
    result.ms = msSince(timer);
    rv_stamp_session_end(ctx, pdf, session);
    fz_try(ctx)
        pdf_save_document(ctx, pdf, QFile::encodeName(out).constData(), nullptr);
    fz_catch(ctx)
        result.ms = -1;
    fz_drop_document(ctx, doc);
    // QUILLO_BENCH_KEEP names a folder the written files are copied to.
    if (qEnvironmentVariableIsSet("QUILLO_BENCH_KEEP"))
        QFile::copy(out, qEnvironmentVariable("QUILLO_BENCH_KEEP") + QLatin1Char('/') + QString::number(header)
                             + QFileInfo(out).fileName());
    QFile written(out);
    if (written.open(QIODevice::ReadOnly))
        result.file = withoutId(written.readAll());
    return result;
}

struct Beside
{
    double ms = -1;
    qint64 longestMs = -1;
    QString verdict;
};

Beside stampBeside(const QString &file, const QString &copy, bool header)
{
    Beside result;
    std::unique_ptr<KyDocument> doc = openDocumentCopy(file, copy);
    if (!doc)
        return result;
    doc->beginDecorationEdit();
    if (header) {
        KyHeaderFooterSetModel *model = doc->headerFooterSetModel();
        model->setLeftHeaderText(QStringLiteral("Quillo"));
        model->setRightHeaderText(QStringLiteral("<<yyyy-mm-dd>>"));
        model->setCenterFooterText(QStringLiteral("<<第 1 页>>"));
    } else {
        KyWaterMarkModel *model = doc->waterMarkModel();
        model->setTextOrPic(1);
        model->setTextContent(QString::fromUtf8(kText));
        model->setFontSize(24);
        model->setMode(KyWaterMarkModel::Tiling);
        model->setXMargin(300);
        model->setYMargin(150);
    }
    EventLoopWatch watch;
    QElapsedTimer timer;
    timer.start();
    watch.restart();
    if (header)
        doc->applyHeaderFooter();
    else
        doc->applyWaterMark();
    if (!QTest::qWaitFor([&] { return !doc->isDecorating() && !doc->decorationEditOpen(); }, 30 * 60 * 1000))
        return result;
    result.ms = msSince(timer);
    EventLoopWatch::settle();
    result.longestMs = watch.longestMs();
    result.verdict = watch.verdict();
    return result;
}

void benchOne(const QString &file, bool besideOnly)
{
    QTemporaryDir dir;
    out() << QFileInfo(file).fileName() << "\n";
    for (const bool header : { false, true }) {
        const char *what = header ? "header/footer" : "watermark";
        const Bytes one = besideOnly ? Bytes() : engineStamp(file, dir.filePath(QStringLiteral("one.pdf")), header, false);
        const Bytes bitten = engineStamp(file, dir.filePath(QStringLiteral("bites.pdf")), header, true);
        const Beside beside = stampBeside(file, dir.filePath(header ? QStringLiteral("beside-header.pdf") : QStringLiteral("beside-watermark.pdf")), header);
        if (besideOnly)
            out() << "  " << what << ": in bites " << QString::number(bitten.ms, 'f', 0) << " ms\n";
        else
            out() << "  " << what << ": one step " << QString::number(one.ms, 'f', 0)
                  << " ms (all of it on the calling thread), in bites " << QString::number(bitten.ms, 'f', 0)
                  << " ms, the same file: " << (!one.file.isEmpty() && one.file == bitten.file ? "yes" : "NO") << "\n";
        out() << "  " << what << " beside the window: " << QString::number(beside.ms, 'f', 0)
              << " ms; the window's longest stretch: " << beside.verdict << "\n";
        out().flush();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    nameApplication();
    initBaseContext();
    QStringList files = app.arguments().mid(1);
    const bool besideOnly = files.removeAll(QStringLiteral("--beside-only")) > 0;
    if (files.isEmpty())
        files << QStringLiteral("/work/corpus/gnuplot.pdf");
    for (const QString &file : files)
        benchOne(file, besideOnly);
    return 0;
}
