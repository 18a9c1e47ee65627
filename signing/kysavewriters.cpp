/*
 * Turns pending edit objects into plain structs and passes them to the engine's writers. prepare
 * runs first and builds a table of fonts and laid-out lines, keyed by object address; writeItem
 * looks text boxes and free texts up in it. An object with an object number is changed or deleted
 * in place, one without is written as new, and writeReply makes the same split for replies. The
 * structs borrow raw pointers from local arrays and lists, which must therefore live until the
 * engine call returns.
 */
#include "kysavewriters.h"

#include "kydocument.h"
#include "kyedithelpers.h"
#include "kyfileurl.h"
#include "kyfontcopy.h"
#include "kyfontmanager.h"
#include "kysigndata.h"
#include "kytextboxlayout.h"
#include "ky_annot_save.h"

#include <QColor>
#include <QLoggingCategory>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QVariantMap>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcSave)

namespace {

// The engine takes two corners, not a corner and a size: x 10, y 20, width 30, height 40 becomes
// 10, 20, 40, 60.
ky_save_rect toRect(const QRectF &r)
{
    return {float(r.x()), float(r.y()), float(r.x() + r.width()), float(r.y() + r.height())};
}

// Points arrive either as QPointF or as maps with x and y, so both forms are read. A missing key,
// or a value that is neither, gives 0 for that coordinate.
QPointF toPointF(const QVariant &value)
{
    if (value.canConvert<QPointF>() && value.userType() != QMetaType::QVariantMap)
        return value.toPointF();
    const QVariantMap map = value.toMap();
    return {map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble()};
}

QRectF toRectF(const QVariant &value)
{
    if (value.userType() == QMetaType::QRectF || value.userType() == QMetaType::QRect)
        return value.toRectF();
    const QVariantMap map = value.toMap();
    return {map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble(),
            map.value(QStringLiteral("width")).toDouble(), map.value(QStringLiteral("height")).toDouble()};
}

// Packs a colour as 0xRRGGBB and drops the alpha byte: "#80FF0000" becomes 0xFF0000. Text that
// hexColorToArgb refuses comes out as 0, which is black.
int writerColor(const QString &hex)
{
    return int(KyDocument::hexColorToArgb(hex) & 0xFFFFFF);
}

// The flag goes up even for text that is no valid colour, since hexColorToRgbF has then filled in
// black. A caller that wants the colour left alone must skip the call, as is done for an empty
// fill colour.
void setColor(float out[3], int &flag, const QString &hex)
{
    KySaveWriters::hexColorToRgbF(hex, out);
    flag = 1;
}

// The stroke colour, the interior colour (when the item has one), the border
// width and the opacity of an edited shape or line.
void setShapeStyle(ky_annot_fields &f, const KySignData &item, const QString &stroke)
{
    setColor(f.color, f.set_color, stroke);
    if (!item.fillColor().isEmpty())
        setColor(f.interior, f.set_interior, item.fillColor());
    f.set_border = 1;
    f.border = float(item.thickness());
    f.set_opacity = 1;
    f.opacity = item.alpha();
}

// The ink strokes of an item: fractions of its rectangle made page points.
void inkPoints(const KySignData &item, QList<int> &counts, QList<ky_save_point> &points)
{
    // With a rectangle at (100, 200) of 50 by 40, the fraction (0.5, 0.25) becomes the page point
    // (125, 210).
    const QRectF r = item.rectInPDF();
    for (const QVariant &stroke : item.drawPaths()) {
        const QVariantList list = stroke.toList();
        // The points of all strokes lie in one flat list, and counts says how many belong to each
        // stroke, so both must grow together. An empty stroke adds to neither.
        if (list.isEmpty())
            continue;
        counts.append(int(list.size()));
        for (const QVariant &p : list) {
            const QPointF f = toPointF(p);
            points.append({float(r.x() + f.x() * r.width()), float(r.y() + f.y() * r.height())});
        }
    }
}

// The fields every edited saved annotation gets: date, author, contents.
ky_annot_fields editedFields(qint64 saveTime, const QByteArray &author, const QByteArray &contents)
{
    ky_annot_fields f;
    std::memset(&f, 0, sizeof f);
    f.mod_date = saveTime;
    // The struct borrows the bytes of both arrays. The caller must keep them alive and unchanged
    // until the engine has used the fields, so a temporary must not be passed in.
    f.author = author.constData();
    f.contents = contents.constData();
    return f;
}

// Hands the lines of prepareTextBox to the engine in one call. The count comes from the lines, so
// positions must hold an x and a y for each of them; prepareTextBox appends them together.
void writeTextBox(const KySaveWriters::Target &target, int page, const KySignData &item,
                  const KySaveWriters::PreparedText &text, KySaveWriters::Outcome &outcome)
{
    QList<const char *> lines;
    for (const QByteArray &line : text.texts)
        lines.append(line.constData());
    QList<ky_save_point> positions;
    for (int i = 0; i + 1 < text.positions.size(); i += 2)
        positions.append({text.positions[i], text.positions[i + 1]});
    const QRectF r = text.box;
    const ky_save_point centre{float(r.x() + r.width() * 0.5), float(r.y() + r.height() * 0.5)};
    outcome.hasResult = true;
    outcome.result = ky_save_text_box(target.ctx, target.doc, page, positions.constData(), lines.constData(),
                                      int(lines.size()), centre, writerColor(item.textColor()), item.fontSizeInPDF(),
                                      text.fontPath.constData(), float(item.degree()), item.underline() ? 1 : 0,
                                      text.family.constData());
}

// The rectangle goes out unturned with the angle beside it. The angle is negated here, whereas
// writeTextBox passes it as it stands. writeItem reads a negative result as a failure.
void writePicture(const KySaveWriters::Target &target, int page, const KySignData &item,
                  KySaveWriters::Outcome &outcome)
{
    const QString local = KyFileUrl::toLocalPath(item.picUrl());
    qCDebug(lcSave) << "pic-localPath:" << local;
    const QByteArray path = local.toUtf8();
    outcome.hasResult = true;
    outcome.result = ky_save_picture(target.ctx, target.doc, page, toRect(item.rectInPDF()), -float(item.degree()),
                                     path.constData());
    qCDebug(lcSave) << "rv_insert_image-res:" << outcome.result;
}

// Returns the new annotation's object number, a negative value on failure, or 0 for a type that
// has no case here. writeItem takes 0 as nothing written, not as a failure.
int writeNewAnnot(const KySaveWriters::Target &target, int page, const KySignData &item,
                  const KySaveWriters::Prepared &prepared)
{
    const QByteArray contents = item.content().toUtf8();
    const QByteArray author = item.author().toUtf8();
    const QRectF r = item.rectInPDF();
    ky_new_annot a;
    std::memset(&a, 0, sizeof a);
    a.kind = item.signType();
    a.contents = contents.constData();
    a.author = author.constData();
    // A free text's box and text lie on the page.
    a.rect = toRect(item.signType() == KySignType::AnnotFreeTextData ? kyKeptInside(r, item.pageSize()) : r);
    a.after.mod_date = target.saveTime;
    a.after.set_opacity = 1;
    a.after.opacity = item.alpha();

    // Declared outside the switch because the struct keeps raw pointers into them until the call
    // at the end; inside a case they would be gone by then.
    QList<int> counts;
    QList<ky_save_point> points;
    QByteArray fontPath;
    switch (item.signType()) {
    case KySignType::AnnotData:
        setColor(a.after.color, a.after.set_color, item.fillColor());
        break;
    case KySignType::AnnotRectData:
    case KySignType::AnnotCircleData:
        if (item.signType() == KySignType::AnnotRectData) {
            // The rectangle writer doubles the width it is given.
            a.border = item.thickness() * 0.5f;
        } else {
            a.border = float(item.thickness());
            // Only the lower edge moves: a circle 4 thick gets a rectangle 2 points taller.
            a.rect.y1 += item.thickness() * 0.5f;
        }
        a.color = writerColor(item.borderColor());
        setColor(a.after.color, a.after.set_color, item.borderColor());
        if (!item.fillColor().isEmpty())
            setColor(a.after.interior, a.after.set_interior, item.fillColor());
        break;
    case KySignType::AnnotFreeTextData:
        a.color = writerColor(item.textColor());
        a.font_size = item.fontSizeInPDF();
        // A free text without an entry yields an empty path, passed on as null. The path is copied
        // to the outer variable because value() returns a temporary.
        fontPath = prepared.value(&item).fontPath;
        a.font_path = fontPath.isEmpty() ? nullptr : fontPath.constData();
        // A free text keeps the writer's opacity.
        a.after.set_opacity = 0;
        break;
    case KySignType::AnnotLineData:
    case KySignType::AnnotArrowLineData:
        // Both ends are offsets from the rectangle's corner: with the corner at (100, 200), a
        // start of (5, 10) lies at (105, 210) on the page.
        a.start = {float(r.x() + item.startP().x()), float(r.y() + item.startP().y())};
        a.end = {float(r.x() + item.endP().x()), float(r.y() + item.endP().y())};
        a.border = float(item.thickness());
        a.color = writerColor(item.fillColor());
        break;
    case KySignType::AnnotDrawData:
        inkPoints(item, counts, points);
        a.count = int(counts.size());
        a.counts = counts.constData();
        a.points = points.constData();
        a.border = float(item.thickness());
        a.color = writerColor(item.fillColor());
        break;
    case KySignType::AnnotHighlightData:
        // Each rectangle becomes four corners, row by row and not round the edge: top left, top
        // right, bottom left, bottom right. Two rectangles give 8 points and a count of 2.
        for (const QVariant &value : item.highlightRects()) {
            const QRectF q = toRectF(value);
            points.append({float(q.left()), float(q.top())});
            points.append({float(q.right()), float(q.top())});
            points.append({float(q.left()), float(q.bottom())});
            points.append({float(q.right()), float(q.bottom())});
        }
        a.count = int(points.size() / 4);
        a.points = points.constData();
        a.opacity = item.alpha();
        a.color = writerColor(item.fillColor());
        break;
    default:
        return 0;
    }
    return ky_annot_write_new(target.ctx, target.doc, page, &a);
}

// Changes or deletes a saved annotation. True when it was deleted.
bool updateSavedAnnot(const KySaveWriters::Target &target, int page, const KySignData &item,
                      const KySaveWriters::Prepared &prepared)
{
    // Deletion is tested first and needs no fields, so an object both edited and deleted is only
    // deleted. The engine answers 0 when it finds no such number and 2 when it deleted the
    // annotation.
    if (item.hasDelete()) {
        const int done = ky_annot_update_by_number(target.ctx, target.doc, page, item.annotNum(), 1, nullptr);
        if (done == 0)
            qCDebug(lcSave) << "没有找到annot:" << item.annotNum();
        return done == 2;
    }
    const QByteArray contents = item.content().toUtf8();
    const QByteArray author = item.author().toUtf8();
    ky_annot_fields f = editedFields(target.saveTime, author, contents);
    const QRectF r = item.rectInPDF();
    QByteArray fontPath;
    QList<int> counts;
    QList<ky_save_point> points;
    bool known = true;
    switch (item.signType()) {
    case KySignType::AnnotData:
        setColor(f.color, f.set_color, item.fillColor());
        f.set_opacity = 1;
        f.opacity = item.alpha();
        f.set_rect = 1;
        f.rect = toRect(r);
        break;
    case KySignType::AnnotRectData:
    case KySignType::AnnotCircleData:
        setShapeStyle(f, item, item.borderColor());
        f.set_rect = 1;
        f.rect = toRect(r);
        break;
    case KySignType::AnnotFreeTextData:
        KySaveWriters::hexColorToRgbF(item.textColor(), f.da_color);
        f.set_appearance = 1;
        f.da_size = item.fontSizeInPDF();
        fontPath = prepared.value(&item).fontPath;
        f.font_path = fontPath.isEmpty() ? nullptr : fontPath.constData();
        f.set_rect = 1;
        f.rect = toRect(r);
        break;
    case KySignType::AnnotLineData:
    case KySignType::AnnotArrowLineData:
        setShapeStyle(f, item, item.fillColor());
        f.set_line = 1;
        f.line_a = {float(r.x() + item.startP().x()), float(r.y() + item.startP().y())};
        f.line_b = {float(r.x() + item.endP().x()), float(r.y() + item.endP().y())};
        break;
    case KySignType::AnnotDrawData:
        setColor(f.color, f.set_color, item.fillColor());
        inkPoints(item, counts, points);
        f.ink_strokes = int(counts.size());
        f.ink_counts = counts.constData();
        f.ink_points = points.constData();
        f.set_border = 1;
        f.border = float(item.thickness());
        f.set_opacity = 1;
        f.opacity = item.alpha();
        break;
    // A saved highlight keeps its place: its colour and opacity are sent but not its rectangles,
    // and setHighlightRects doesn't mark the object as edited either.
    case KySignType::AnnotHighlightData:
        setColor(f.color, f.set_color, item.fillColor());
        f.set_opacity = 1;
        f.opacity = item.alpha();
        break;
    default:
        known = false;
        break;
    }
    if (!known)
        return false;
    if (ky_annot_update_by_number(target.ctx, target.doc, page, item.annotNum(), 0, &f) == 0)
        qCDebug(lcSave) << "没有找到annot:" << item.annotNum();
    return false;
}

// Picks the font file, takes the view's lines or lays them out, then moves box and lines onto the
// page together. An empty fontPath in the result means no font, which writeItem turns into a
// failure.
KySaveWriters::PreparedText prepareTextBox(const KySignData &box)
{
    KySaveWriters::PreparedText prepared;
    const KyFontCopy::TextFont font
        = KyFontCopy::fontForText(box.fontName(), box.customFontPath(), box.bold(), box.italic(), box.text());
    // Fonts held in the resources are copied out first: the engine reads files.
    const QString local = KyFontCopy::copyFontToProgramData(font.path);
    if (local.isEmpty()) {
        qCWarning(lcSave) << "no font to write a text box with:" << font.family << font.path;
        return prepared;
    }
    qCDebug(lcSave) << "fontName:" << box.fontName() << "styleName:" << box.styleName() << "font file:" << local;
    prepared.fontPath = local.toUtf8();
    prepared.family = font.family.toUtf8();

    QVariantList lines = box.lineCoordinates();
    if (lines.isEmpty()) {
        // No view laid the box out: lay it out here with the same font values.
        qCDebug(lcSave) << "text box without a view's layout; laying it out";
        lines = KyTextBoxLayout(box).lines();
    }
    // The lines lie on the page: a box whose text passes an edge of the page
    // (as it turns about its centre) is written moved inside, box and lines.
    QRectF r = box.rectInPDF();
    // Starts as the box itself and grows by every line, so text running past the box counts too.
    // It is relative to the box's corner, as the line coordinates are, until translated below.
    QRectF extent(QPointF(0, 0), r.size());
    for (const QVariant &value : std::as_const(lines)) {
        const QVariantMap line = value.toMap();
        extent |= QRectF(line.value(QStringLiteral("x")).toDouble(), line.value(QStringLiteral("y")).toDouble(),
                         line.value(QStringLiteral("width")).toDouble(),
                         line.value(QStringLiteral("height")).toDouble());
    }
    const QPointF centre = r.center();
    // The steps apply to a point in reverse: centre to the origin, turn, and back. The result is
    // the upright outline of the turned text. A box of 100 by 20 at (0, 5) turned by 90 degrees
    // has its centre at (50, 15) and shows from x 40 to 60 and y -35 to 65.
    const QRectF shown = QTransform()
                             .translate(centre.x(), centre.y())
                             .rotate(box.degree())
                             .translate(-centre.x(), -centre.y())
                             .mapRect(extent.translated(r.topLeft()));
    // Only the difference is taken, because the box must stay unturned. Moving it moves its
    // centre, and so its turned outline, by the same amount: bringing the top from -35 to 0 is a
    // shift of (0, 35).
    const QPointF shift = kyKeptInside(shown, box.pageSize()).topLeft() - shown.topLeft();
    if (!shift.isNull())
        qCInfo(lcSave) << "a text box passing the page's edge is written moved by" << shift;
    r.translate(shift);
    prepared.box = r;
    for (const QVariant &value : std::as_const(lines)) {
        const QVariantMap line = value.toMap();
        prepared.texts.append(line.value(QStringLiteral("text")).toString().toUtf8());
        prepared.positions.append(float(r.x() + line.value(QStringLiteral("x")).toDouble() + 1));
        // The baseline lies above the line's bottom by the descent. With the box at y 200, a line
        // at y 14 with height 14 and descent 3 gives 200 + 14 + 14 - 3 = 225.
        prepared.positions.append(float(r.y() + line.value(QStringLiteral("y")).toDouble()
                                        + line.value(QStringLiteral("height")).toDouble()
                                        - line.value(QStringLiteral("descent")).toDouble()));
    }
    return prepared;
}

} // namespace

// Reads RRGGBB or AARRGGBB with or without the leading #, which hexColorToRgbF insists on. Six
// digits get full alpha: "#336699" becomes 0xFF336699. A wrong length gives 0, and a pair that
// isn't hexadecimal counts as 0.
quint32 KyDocument::hexColorToArgb(const QString &hexColor)
{
    QString hex = hexColor;
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    if (hex.size() != 6 && hex.size() != 8) {
        qCDebug(lcSave) << "Invalid hex color string.";
        return 0;
    }
    const auto pair = [&hex](int i) { return quint32(hex.mid(i, 2).toUInt(nullptr, 16)); };
    if (hex.size() == 6)
        return 0xFF000000u | pair(0) << 16 | pair(2) << 8 | pair(4);
    return pair(0) << 24 | pair(2) << 16 | pair(4) << 8 | pair(6);
}

namespace KySaveWriters {

void hexColorToRgbF(const QString &hexColor, float rgb[3])
{
    // Set before any check, so that each early return leaves black and not old values. "#FF8000"
    // ends as 1, about 0.502 and 0; alpha digits are accepted but dropped.
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (!hexColor.startsWith(QLatin1Char('#')) || (hexColor.size() != 7 && hexColor.size() != 9)) {
        qCWarning(lcSave) << "Invalid hex color format:" << hexColor;
        return;
    }
    const QColor color = QColor::fromString(hexColor);
    if (!color.isValid()) {
        qCWarning(lcSave) << "Failed to parse color:" << hexColor;
        return;
    }
    rgb[0] = float(color.redF());
    rgb[1] = float(color.greenF());
    rgb[2] = float(color.blueF());
}

// Entries are keyed by address, so the objects must stay alive and the same ones must go to
// writeItem. A text box gets an entry even when no font was found, with an empty path.
Prepared prepare(const QHash<int, QList<QSharedPointer<KySignData>>> &items)
{
    Prepared prepared;
    for (const auto &list : items) {
        for (const QSharedPointer<KySignData> &item : list) {
            if (!item || item->hasDelete())
                continue;
            if (item->signType() == KySignType::TextData && !item->text().isEmpty()) {
                prepared.insert(item.data(), prepareTextBox(*item));
            } else if (item->signType() == KySignType::AnnotFreeTextData
                       && (item->annotNum() < 1 || item->hasEdit())
                       && KyFontCopy::containsCjk(item->content())) {
                // Helvetica has no Chinese: such a note carries a font with
                // it, written new or changed.
                PreparedText text;
                text.fontPath = KyFontCopy::copyFontToProgramData(KyFontCopy::fallbackFont().path).toUtf8();
                prepared.insert(item.data(), text);
            }
        }
    }
    return prepared;
}

QString describe(int page, const KySignData &item)
{
    QString kind;
    QString text;
    switch (item.signType()) {
    case KySignType::TextData:
        kind = QStringLiteral("文本框");
        text = item.text();
        break;
    case KySignType::ImageData:
        kind = QStringLiteral("图片");
        break;
    case KySignType::AnnotFreeTextData:
        kind = QStringLiteral("文本注释");
        text = item.content();
        break;
    default:
        kind = QStringLiteral("注释");
        text = item.content();
        break;
    }
    QString name = QStringLiteral("第 %1 页的%2").arg(page + 1).arg(kind);
    // Line breaks and runs of spaces become single spaces, which keeps the name on one line. Text
    // over 20 characters is cut there and ends in an ellipsis.
    text = text.simplified();
    if (!text.isEmpty())
        name += QStringLiteral(" “%1”").arg(text.size() > 20 ? text.left(20) + QStringLiteral("…") : text);
    return name;
}

// An object number below 1 marks an object the file doesn't have yet, and one deleted in that
// state needs no engine call. For a saved annotation, deleted is the only part of the outcome that
// can be set.
Outcome writeItem(const Target &target, int page, const KySignData &item, const Prepared &prepared)
{
    Outcome outcome;
    const int type = item.signType();
    if (item.annotNum() < 1) {
        if (item.hasDelete())
            return outcome;
        if (type == KySignType::TextData) {
            // An object without an entry yields an empty value, so a text box that has text but
            // was never prepared counts as one without a font and fails.
            const PreparedText text = prepared.value(&item);
            if (!item.text().isEmpty()) {
                if (text.fontPath.isEmpty())
                    outcome.failed = true; // no font at all: the save fails rather than drop the box
                else if (!text.texts.isEmpty())
                    writeTextBox(target, page, item, text, outcome);
            }
        } else if (type == KySignType::ImageData) {
            writePicture(target, page, item, outcome);
        } else {
            const int number = writeNewAnnot(target, page, item, prepared);
            outcome.newNumber = qMax(0, number);
            outcome.failed = number < 0;
        }
        if (outcome.hasResult && outcome.result < 0)
            outcome.failed = true;
        if (outcome.failed)
            qCWarning(lcSave) << "the engine could not write an edit of type" << type << "on page" << page;
        return outcome;
    }
    if (item.hasEdit() || item.hasDelete())
        outcome.deleted = updateSavedAnnot(target, page, item, prepared);
    return outcome;
}

// The page comes from the reply itself. Annotations have to be written before their replies,
// because a new reply needs its parent's object number to exist in the engine document.
Outcome writeReply(const Target &target, int parent, const KySignData &reply)
{
    Outcome outcome;
    const QByteArray contents = reply.content().toUtf8();
    const QByteArray author = reply.author().toUtf8();
    if (reply.annotNum() == 0) {
        if (reply.hasDelete())
            return outcome;
        // A reply whose parent is gone or never got a number is dropped without setting failed, so
        // the save goes on.
        if (parent < 1 || ky_annot_exists(target.ctx, target.doc, reply.pageNumber(), parent) != 1) {
            qCDebug(lcSave) << "a reply without its annotation is dropped";
            return outcome;
        }
        // Success needs a number of at least 1, stricter than for a new annotation, where 0 stands
        // for a type that is passed over.
        outcome.failed = ky_annot_write_reply(target.ctx, target.doc, reply.pageNumber(), parent, contents.constData(),
                                              author.constData(), target.saveTime)
            < 1;
        if (outcome.failed)
            qCWarning(lcSave) << "a reply could not be written under" << parent;
        return outcome;
    }
    if (!reply.hasEdit() && !reply.hasDelete())
        return outcome;
    const ky_annot_fields f = editedFields(target.saveTime, author, contents);
    outcome.deleted = ky_annot_update_by_number(target.ctx, target.doc, reply.pageNumber(), reply.annotNum(),
                                                reply.hasDelete() ? 1 : 0, &f)
        == 2;
    return outcome;
}

} // namespace KySaveWriters
