/*
 * Reads the annotations of a PDF and turns them into edit objects, page by page. A survey of page
 * flags picks the pages worth reading; for each one the engine fills an array of plain records,
 * each record becomes an object, and the finished lists go to storeLoadedSignData. Kinds without
 * an edit object are logged or skipped, and a page with too many annotations is only remembered as
 * shown as drawn. Each page takes the engine lock anew, so the document is checked again every
 * time.
 */
#include "kydocument.h"

#include "kyedithelpers.h"
#include "kyrichtextcolor.h"
#include "kysigndata.h"
#include "ky_annot_load.h"
#include "ky_document_engine.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <cmath>

Q_LOGGING_CATEGORY(lcAnnotLoad, "quillo.signing.annotload")

// Loading the annotations of the file into the edit-object stores. GUI thread
// only; the engine lock is held while a page's annotations are read, never
// while the stores announce what they received.

namespace {

QString colorText(const float *components, int count)
{
    return KyDocument::annotColorToHex(components, count);
}

// The kinds the loader does not turn into edit objects, as the log names them.
void logPassedOver(int type)
{
    // Links are left out without a log entry.
    if (type == KY_ANNOT_LINK)
        return;
    const char *name = ky_annot_type_name(type);
    if (!name || !*name || qstrcmp(name, "UNKNOWN") == 0)
        qCDebug(lcAnnotLoad) << "Unknown annotation type!";
    else
        qCDebug(lcAnnotLoad) << "passed over:" << name;
}

// Gives one upright rectangle for each group of four points, taking the outermost edges so that a
// slanted quad is still covered. Corners (10,20), (50,22), (10,32), (50,34) give left 10, top 20,
// right 50, bottom 34.
QVariantList highlightRects(const ky_loaded_annot &r)
{
    QVariantList rects;
    for (int i = 0; i < r.quad_count; ++i) {
        const ky_load_point *q = r.points + 4 * i; // ul, ur, ll, lr
        const double left = qMin(q[0].x, q[2].x);
        const double top = qMin(q[0].y, q[1].y);
        const double right = qMax(q[3].x, q[1].x);
        const double bottom = qMax(q[3].y, q[2].y);
        rects.append(QRectF(QPointF(left, top), QPointF(right, bottom)));
    }
    return rects;
}

QVariantList inkStrokes(const ky_loaded_annot &r)
{
    QVariantList strokes;
    // The points of all strokes lie in one flat array, and this index runs on across strokes:
    // counts 3 and 2 use points 0 to 2, then 3 to 4.
    int at = 0;
    for (int i = 0; i < r.stroke_count; ++i) {
        QVariantList stroke;
        for (int k = 0; k < r.stroke_counts[i]; ++k, ++at)
            stroke.append(QPointF(r.points[at].x, r.points[at].y));
        // The explicit QVariant keeps the stroke as one nested list; appending the bare list would
        // add its points one by one and lose the stroke borders.
        if (!stroke.isEmpty())
            strokes.append(QVariant(stroke));
    }
    return strokes;
}

// Fills the kind-specific properties; false when the annotation gives no item.
bool fillKind(KySignData &item, const ky_loaded_annot &r, const QRectF &rect)
{
    const QString color = colorText(r.color, r.color_n);
    const QString interior = colorText(r.interior, r.interior_n);
    switch (r.type) {
    case KY_ANNOT_TEXT:
        item.setSignType(KySignType::AnnotData);
        item.setFillColor(color);
        item.setRectInPDF(rect);
        return true;
    case KY_ANNOT_FREE_TEXT: {
        qCDebug(lcAnnotLoad) << "PDF_ANNOT_FREE_TEXT" << "contentQString:" << r.contents;
        item.setSignType(KySignType::AnnotFreeTextData);
        const QString appearance = colorText(r.da_color, r.da_n);
        const KyRichTextColor rich = KyRichTextColor::parse(QString::fromUtf8(r.rich_text));
        item.setBorderColor(appearance);
        // A colour found in the rich text wins over the one in the default appearance, which still
        // sets the border.
        item.setTextColor(rich.found ? rich.text() : appearance);
        item.setFontSizeInPDF(r.da_size);
        item.setAlign(r.quadding);
        item.setFontName(QString::fromUtf8(r.da_font));
        item.setIsMultiline(true);
        item.setRectInPDF(rect);
        // The cast drops the fraction, so a border of 1.5 is kept as 1.
        item.setThickness(int(r.border));
        item.setFillColor(color);
        return true;
    }
    case KY_ANNOT_LINE:
        // A line with another end style than an arrow is shown as a plain line.
        item.setSignType(r.line_end == KY_LINE_END_OPEN_ARROW || r.line_end == KY_LINE_END_CLOSED_ARROW
                             ? KySignType::AnnotArrowLineData
                             : KySignType::AnnotLineData);
        // End points are stored relative to the rectangle's corner: x 120 in a rectangle starting
        // at 100 becomes 20.
        item.setStartP(QPointF(r.line_a.x - rect.x(), r.line_a.y - rect.y()));
        item.setEndP(QPointF(r.line_b.x - rect.x(), r.line_b.y - rect.y()));
        item.setRectInPDF(rect);
        item.setThickness(int(r.border));
        // The save writes a line's colour from fillColor: a line without an
        // interior colour keeps its stroke colour that way.
        item.setFillColor(r.interior_n > 0 ? interior : color);
        return true;
    case KY_ANNOT_SQUARE:
    case KY_ANNOT_CIRCLE:
        item.setSignType(r.type == KY_ANNOT_SQUARE ? KySignType::AnnotRectData : KySignType::AnnotCircleData);
        item.setBorderColor(color);
        item.setRectInPDF(rect);
        item.setThickness(int(r.border));
        // Without an interior colour the fill is left as the new object had it.
        if (r.interior_n > 0)
            item.setFillColor(interior);
        return true;
    case KY_ANNOT_HIGHLIGHT:
        if (r.quad_count <= 0)
            return false;
        item.setSignType(KySignType::AnnotHighlightData);
        item.setHighlightRects(highlightRects(r));
        item.setFillColor(color);
        return true;
    case KY_ANNOT_INK: {
        const QVariantList strokes = inkStrokes(r);
        // The box is worked out from the strokes, not taken from the record's rectangle; a border
        // of 4 passes a margin of 12.
        const QRectF box = kyStrokesBox(strokes, r.border * 0.5 + 10);
        // Written as !(x > 0) so that a NaN size is refused too, which x <= 0 would let through.
        if (strokes.isEmpty() || !(box.width() > 0) || !(box.height() > 0))
            return false;
        item.setSignType(KySignType::AnnotDrawData);
        // The strokes are mapped with the same box that becomes the object's rectangle; the two
        // must stay in step.
        item.setDrawPaths(kyMapStrokes(strokes, box, false));
        item.setRectInPDF(box);
        item.setFillColor(color);
        item.setThickness(int(r.border));
        return true;
    }
    default:
        logPassedOver(r.type);
        return false;
    }
}

} // namespace

// Reads one component as grey, three as RGB and four as CMYK; other counts, zero included, give
// empty text. RGB (1, 0.5, 0) gives 255, 127, 0 and so "#FF7F00"; CMYK (0, 1, 1, 0.5) gives
// "#7F0000".
QString KyDocument::annotColorToHex(const float *c, int count)
{
    // Cuts toward zero instead of rounding: 127.5 becomes 127.
    const auto cut = [](float v) { return int(std::trunc(v)); };
    int r, g, b;
    if (count == 3) {
        r = cut(c[0] * 255.0f);
        g = cut(c[1] * 255.0f);
        b = cut(c[2] * 255.0f);
    } else if (count == 4) {
        r = cut((1.0f - c[0]) * 255.0f * (1.0f - c[3]));
        g = cut((1.0f - c[1]) * 255.0f * (1.0f - c[3]));
        b = cut((1.0f - c[2]) * 255.0f * (1.0f - c[3]));
    } else if (count == 1) {
        r = g = b = cut(c[0] * 255.0f);
    } else {
        return QString();
    }
    // Each part is padded to two digits, so 10 is written "0A" and the text keeps its seven
    // characters.
    return QStringLiteral("#%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The caller may pass page flags it already has, one byte a page. They are used only when their
// number matches the page count; otherwise, as with an empty array, the pages are surveyed here.
void KyDocument::loadAnnotsFromPdf(const QByteArray &surveyed)
{
    int pages;
    QByteArray marks = surveyed;
    {
        // This scope must close before the loop, since loadPageAnnots takes the same lock itself.
        QMutexLocker engine(&m_engineMutex);
        if (!m_engineDocument)
            return;
        pages = countPagesLocked();
        if (marks.size() != pages)
            marks = annotatedPagesLocked(pages);
    }
    // The whole document is read again: what was known of its pages goes.
    m_annotsShownAsDrawn.clear();
    for (int page = 0; page < pages; ++page) {
        // Most pages of a long document carry no annotation: they are not loaded.
        if (marks.at(page) & KY_PAGE_MARKUP)
            loadPageAnnots(page);
    }
}

// Adds to what the page already holds instead of clearing it; storeLoadedSignData drops objects
// whose kind and number are already stored.
void KyDocument::loadPageAnnots(int page)
{
    ky_loaded_annot *records = nullptr;
    int count = 0;
    int outside = 0;
    int result = -1;
    {
        QMutexLocker engine(&m_engineMutex);
        if (!m_engineDocument)
            return;
        result = ky_annot_load_page(m_engineContext, m_engineDocument, page, &records, &count, &outside);
    }
    if (result == KY_ANNOT_LOAD_OVER_BUDGET) {
        // The page's image shows them; the page's view says why they cannot be edited.
        qCInfo(lcAnnotLoad) << "page" << page + 1 << "carries more than" << KY_ANNOT_EDITABLE_MOST
                            << "annotations: shown as drawn";
        // No objects are made for such a page, but the signal still goes out so that views can
        // react to the mark.
        m_annotsShownAsDrawn.insert(page);
        emit signDataChanged(page);
        return;
    }
    // A page that was over the limit earlier loses its mark once it is read within it.
    m_annotsShownAsDrawn.remove(page);
    for (int i = 0; i < outside; ++i)
        qCDebug(lcAnnotLoad) << "注释超出页面范围，跳过";
    const QSizeF pageSize = getPageSize(page);
    QList<KySignData *> items;
    // Each reply is paired with the number of the annotation it answers.
    QList<QPair<qint64, KySignData *>> replies;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const ky_loaded_annot &r = records[i];
        const QRectF rect(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1));
        KySignData *item = createSignData();
        if (!fillKind(*item, r, rect)) {
            // The object has not reached a store yet, so it has to be deleted here.
            delete item;
            continue;
        }
        item->setIsNew(false);
        item->setIsSelect(false);
        item->setPageNumber(page);
        item->setPageSize(pageSize);
        // Together with the kind, this number is how the stores recognise an annotation they
        // already hold.
        item->setAnnotNum(r.number);
        item->setAuthor(QString::fromUtf8(r.author));
        item->setContent(QString::fromUtf8(r.contents));
        item->setEditTime(QDateTime::fromSecsSinceEpoch(r.mod_date).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        item->setAlpha(r.opacity);
        // Comes after the other setters, so the object enters the stores marked as unedited.
        item->setHasEdit(false);
        // Only text annotations can be replies: one answering annotation 12 is filed under 12 and
        // stays out of the page's own list.
        if (r.type == KY_ANNOT_TEXT && r.in_reply_to > 0)
            replies.append({r.in_reply_to, item});
        else
            items.append(item);
    }
    // The records can go now, because their texts and points were copied into Qt values above.
    ky_annot_free_records(records, count);
    // Hands over ownership of the objects; duplicates are deleted there. It runs without the
    // engine lock because it announces the change.
    storeLoadedSignData(page, items, replies);
}
