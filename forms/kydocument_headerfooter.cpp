// Headers and footers on the open document: page-number and date tokens, the
// selection of pages, stamping and removal, and the question before a new
// header/footer replaces one the document has. The stamping runs beside the
// window or, for a caller that waits, here (kydocument_decorationrun.cpp);
// the engine lock is held around each bite of pages and released before any
// signal.

#include "kydocument.h"

#include "kydecorationjob.h"
#include "kyheaderfootersetmodel.h"
#include "kymessagebox.h"
#include "kystampfonts.h"
#include "ky_document_engine.h"
#include "rv_header_footer.h"
#include "rv_text_measure.h"

#include <QDate>
#include <QLoggingCategory>
#include <QMutexLocker>

// Turns the header/footer settings into text on the pages. headerFooterJob() copies settings, page
// list, page count and date into one job; updateHeaderFooterToDocument() runs that job at once,
// while applyHeaderFooter() queues it and closes the edit that guardHeaderBeforeInSetWindow() may
// have begun. The preview expands tokens and numbers pages through the same helpers as the
// stamping, so both show the same numbers. The engine mutex is taken here just to count pages; the
// settings are read outside it.
Q_LOGGING_CATEGORY(lcHeaderFooter, "quillo.forms.headerfooter")

namespace {

// The six texts in the order the stamping takes them.
QStringList headerFooterTexts(const KyHeaderFooterSetModel &model)
{
    // The index is the position: 0 to 2 are the header's left, centre and right, 3 to 5 the
    // footer's. headerFooterPreview() hands it to rv_header_footer_place() and the stamping passes
    // t[0] to t[5] by it, so reordering this list moves texts to other corners.
    return {model.leftHeaderText(), model.centerHeaderText(), model.rightHeaderText(),
            model.leftFooterText(), model.centerFooterText(), model.rightFooterText()};
}

// The text with its tokens expanded for the page numbered `shown` of
// `count`, on the day `today`. Any thread.
QString expandTokens(const QString &string, int shown, int count, const QDate &today)
{
    const QString n = QString::number(shown);
    const QString total = QString::number(count);
    QString text = string;
    // Each token is matched whole, brackets included, so this one does not touch the 1 inside the
    // longer tokens. For page 3 of 10, <<1／页数>> becomes 3／10. A token spelled differently, even by
    // a space or a half-width slash, stays in the text as it is.
    text.replace(QStringLiteral("<<1>>"), n);
    text.replace(QStringLiteral("<<第 1/页数页>>"), QStringLiteral("第 %1／%2 页").arg(n, total));
    text.replace(QStringLiteral("<<1／页数>>"), QStringLiteral("%1／%2").arg(n, total));
    text.replace(QStringLiteral("<<第 1 页>>"), QStringLiteral("第 %1 页").arg(n));
    text.replace(QStringLiteral("<<第 1 页，共 页数 页>>"), QStringLiteral("第 %1 页, 共 %2页").arg(n, total));
    // The token's lower-case mm is plain text to match; Qt's format needs MM for the month.
    text.replace(QStringLiteral("<<yyyy年mm月dd日>>"), today.toString(QStringLiteral("yyyy年MM月dd日")));
    text.replace(QStringLiteral("<<yyyy-mm-dd>>"), today.toString(QStringLiteral("yyyy-MM-dd")));
    text.replace(QStringLiteral("<<yyyy/mm/dd>>"), today.toString(QStringLiteral("yyyy/MM/dd")));
    text.replace(QStringLiteral("<<yy/mm/dd>>"), today.toString(QStringLiteral("yy/MM/dd")));
    text.replace(QStringLiteral("<<yy-mm-dd>>"), today.toString(QStringLiteral("yy-MM-dd")));
    return text;
}

// The page number a page (from 1) shows when the numbers start at startPage.
int shownNumber(int startPage, int page)
{
    // With startPage 5 the first page shows 5 and the third 7. A startPage of 1 or less leaves the
    // numbers as they are.
    return startPage > 1 ? startPage + page - 1 : page;
}

} // namespace

// Expands one text for the preview; page counts from 1. Without an open document the total is 0.
QString KyDocument::getFormatHeadeFootString(const QString &string, int page)
{
    int total = 0;
    {
        QMutexLocker engine(&m_engineMutex);
        if (m_engineDocument)
            total = countPagesLocked();
    }
    return expandTokens(string, shownNumber(headerFooterSetModel()->startPage(), page), total, QDate::currentDate());
}

// Takes a page from 0 and gives one entry for each of the six positions, with no runs where the
// text is empty. The list itself is empty when there is no engine context or no such page.
QVariantList KyDocument::headerFooterPreview(int page)
{
    QVariantList texts;
    if (!m_engineContext || page < 0 || page >= getPageCount())
        return texts;
    const KyHeaderFooterSetModel *model = headerFooterSetModel();
    const QStringList settings = headerFooterTexts(*model);
    const QSizeF size = getPageSize(page);
    const fz_rect bounds = fz_make_rect(0, 0, float(size.width()), float(size.height()));
    const float margins[4] = {model->leftMargin(), model->rightMargin(), model->topMargin(), model->bottomMargin()};
    const int fontSize = model->fontSize();
    // Index 0 is the font for ASCII runs and 1 the one for the rest; the run width below is
    // measured with the same index.
    const QString families[2] = {KyStampFonts::family(m_engineContext, false),
                                 KyStampFonts::family(m_engineContext, true)};
    float baselineOffset = 0;
    get_text_height(m_engineContext, fontSize, &baselineOffset);

    for (int position = 0; position < settings.size(); ++position) {
        const QByteArray text = getFormatHeadeFootString(settings.at(position), page + 1).toUtf8();
        float x = 0;
        float baseline = 0;
        rv_header_footer_place(position, get_text_width(m_engineContext, fontSize, text.constData()), bounds,
                               margins, fontSize, baselineOffset, &x, &baseline);
        // Runs as the stamp writes them: ASCII in one font, all else in the other.
        QVariantList runs;
        float advance = 0;
        // In UTF-8 every byte of a non-ASCII character is 0x80 or above, so a cut between the two
        // kinds never splits a character. 第 3 页 gives three runs of three bytes each: 第, then the
        // 3 with its spaces, then 页. The first byte matches its own kind, so each round moves
        // forward.
        for (qsizetype start = 0; start < text.size();) {
            const bool cjk = static_cast<unsigned char>(text.at(start)) >= 0x80;
            qsizetype end = start;
            while (end < text.size() && (static_cast<unsigned char>(text.at(end)) >= 0x80) == cjk)
                ++end;
            const QByteArray run = text.mid(start, end - start);
            runs.append(QVariantMap{{QStringLiteral("text"), QString::fromUtf8(run)},
                                    {QStringLiteral("family"), families[cjk ? 1 : 0]},
                                    {QStringLiteral("x"), advance}});
            // Added after the run is recorded, so a run's x is where it starts, counted from the
            // start of the whole text.
            advance += rv_stamp_run_width(m_engineContext, cjk ? 1 : 0, run.constData(), size_t(run.size()),
                                          float(fontSize));
            start = end;
        }
        texts.append(QVariantMap{{QStringLiteral("x"), x},
                                 {QStringLiteral("baseline"), baseline},
                                 {QStringLiteral("runs"), runs}});
    }
    return texts;
}

// Indexes from 0 of the pages to stamp; the model's range counts from 1. The list is empty for a
// reversed range or a document without pages.
QList<int> KyDocument::headerFooterPages(int pageCount)
{
    const KyHeaderFooterSetModel *model = headerFooterSetModel();
    int first = 0;
    int last = pageCount - 1;
    if (model->pageRangeType() != 0) {
        first = model->firstPage() - 1;
        last = model->secondPage() - 1;
    }
    // A range reaching outside the document keeps only the pages it has.
    first = qMax(first, 0);
    last = qMin(last, pageCount - 1);
    QList<int> pages;
    for (int index = first; index <= last; ++index) {
        // Type 1 takes odd page numbers, which are even indexes, and type 2 the even ones. Pages 2
        // to 5 with type 1 give indexes 2 and 4, that is pages 3 and 5. The page's place in the
        // document decides, not the number it shows.
        const int type = model->applicableType();
        if (type == 0 || (type == 1 && index % 2 == 0) || (type == 2 && index % 2 == 1))
            pages.append(index);
    }
    return pages;
}

// Does nothing more than settle the open when no header/footer is set.
void KyDocument::updateHeaderFooterToDocument()
{
    settleOpen();
    if (const std::shared_ptr<KyDecorationJob> job = headerFooterJob())
        runDecorationNow(job);
}

// The edit is finished on both paths: at once when there is nothing to stamp, otherwise after the
// job has reported.
void KyDocument::applyHeaderFooter()
{
    settleSurvey();
    const std::shared_ptr<KyDecorationJob> job = headerFooterJob();
    if (!job) {
        finishDecorationEdit();
        return;
    }
    // The job's own handler is copied out first, as the new one replaces it and has to call it.
    // Capturing the job instead would make it hold a reference to itself and never be freed.
    const auto finished = job->finished;
    job->finished = [this, finished](int failed, bool done) {
        finished(failed, done);
        finishDecorationEdit();
    };
    queueDecoration(job);
}

// Null when no header/footer is set. The job is only built here; the caller decides how it runs.
std::shared_ptr<KyDecorationJob> KyDocument::headerFooterJob()
{
    if (!haveHeaderFooter())
        return nullptr;
    KyHeaderFooterSetModel *model = headerFooterSetModel();
    const QStringList texts = headerFooterTexts(*model);
    const int colour = int(hexColorToArgb(model->fontColor()));
    const int fontSize = model->fontSize();
    // Left, right, top, bottom: the order in which both the preview and the stamping read them.
    const float margins[4] = {model->leftMargin(), model->rightMargin(), model->topMargin(), model->bottomMargin()};

    int pageCount = 0;
    {
        QMutexLocker engine(&m_engineMutex);
        if (m_engineDocument)
            pageCount = countPagesLocked();
    }
    auto job = std::make_shared<KyDecorationJob>();
    job->name = "header/footer";
    job->title = QStringLiteral("正在添加页眉页脚");
    job->pages = headerFooterPages(pageCount);
    // Each page's texts are expanded as it is stamped, with the count and the
    // day taken now.
    const int startPage = model->startPage();
    const QDate today = QDate::currentDate();
    // Captures copies and not the document, so it can run beside the window while the settings
    // change. A run that passes midnight still stamps one date on all pages.
    job->stampPage = [texts, startPage, pageCount, today, fontSize, colour, margins](fz_context *ctx,
                                                                                     pdf_document *pdf, int page) {
        // Holds the UTF-8 bytes alive while the call below uses the bare pointers. The page is an
        // index from 0, hence the + 1 for the number shown.
        QList<QByteArray> t;
        for (const QString &text : texts)
            t.append(expandTokens(text, shownNumber(startPage, page + 1), pageCount, today).toUtf8());
        return rv_add_header_footer(ctx, pdf, page, t[0].constData(), t[1].constData(), t[2].constData(),
                                    t[3].constData(), t[4].constData(), t[5].constData(), fontSize, colour,
                                    margins[0], margins[1], margins[2], margins[3])
                   != 0
            ? -1
            : 0;
    };
    // The change is announced even when pages failed, since others may have been stamped.
    job->finished = [this](int failed, bool) {
        qCDebug(lcHeaderFooter) << "updateHeaderFooterToDocument";
        if (failed > 0) {
            qCWarning(lcHeaderFooter) << "header/footer not stamped on" << failed << "pages";
            emit errorOccurred(QStringLiteral("有 %1 页未能添加页眉页脚").arg(failed));
        }
        afterDecorationChange();
    };
    return job;
}

void KyDocument::clearHeaderFooter()
{
    settleOpen();
    const int failed = removeStampsFromAllPages(false);
    if (failed > 0)
        emit errorOccurred(QStringLiteral("有 %1 页未能删除页眉页脚").arg(failed));
    afterDecorationChange();
}

// Returns 1 when the settings window may open and 0 when the user keeps the present header/footer.
// Nothing is changed before the answer.
int KyDocument::guardHeaderBeforeInSetWindow()
{
    qCDebug(lcHeaderFooter) << "m_haveOriginHeader:" << haveOriginHeader();
    qCDebug(lcHeaderFooter) << "m_deleteOriginHeader:" << m_deleteOriginHeader;
    const bool applied = haveHeaderFooter();
    qCDebug(lcHeaderFooter) << "haveHeaderFooter:" << applied;
    // A header/footer that came with the file stops counting once it has been marked as deleted.
    const bool fileHeader = haveOriginHeader() && !m_deleteOriginHeader;
    if (!fileHeader && !applied)
        return 1;
    const int answer = KyMessageBox().headerQuestion(
        QString(), QStringLiteral("本文件已包含页眉或页脚。您要用正在添加的页眉或页脚替换现有的页眉或页脚吗？"));
    if (answer != 0)
        return 0;
    // The replacement belongs to the window that opens next: cancelling there
    // puts the header/footer back. The pages are cleared beside the window,
    // which opens meanwhile; its stamp follows the removal.
    beginDecorationEdit();
    queueDecoration(removeStampsJob(false, [this](int failed) {
        if (failed > 0)
            emit errorOccurred(QStringLiteral("有 %1 页未能删除页眉页脚").arg(failed));
        afterDecorationChange();
    }));
    // Marked without waiting for the queued removal, so the next call does not count the file's
    // header/footer again.
    if (fileHeader)
        m_deleteOriginHeader = true;
    else
        m_headerFooterSetModel = nullptr;
    return 1;
}
