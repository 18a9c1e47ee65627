#include "kydocument.h"

#include "kyedithelpers.h"
#include "kyfileurl.h"
#include "kyfontcopy.h"
#include "kypictureplacement.h"
#include "kysigndata.h"
#include "kyuser.h"

#include <QDateTime>
#include <QImage>
#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// The tools that place one object per gesture. The page view passes the page,
// the size of the page item on screen and the points in its pixels; each tool
// builds its object with the current style, converts the geometry into page
// points, stores the object and returns the reader to Normal. A gesture whose
// geometry is not finite (a zero view size) places nothing and returns -1.

namespace {
// The Shift form of a rectangle: a square of the smaller extent hanging from
// the start point towards the end point.
QRectF squareFrom(const QPointF &start, const QPointF &end)
{
    const double side = qMin(qAbs(end.x() - start.x()), qAbs(end.y() - start.y()));
    const double x = end.x() < start.x() ? start.x() - side : start.x();
    const double y = start.y() > end.y() ? start.y() - side : start.y();
    return QRectF(x, y, side, side);
}

// The Shift form of an ellipse: a circle of the smaller extent around the midpoint.
QRectF circleAround(const QPointF &start, const QPointF &end)
{
    const double d = qMin(qAbs(end.x() - start.x()), qAbs(end.y() - start.y()));
    const QPointF centre = (start + end) / 2.0;
    return QRectF(centre.x() - d / 2.0, centre.y() - d / 2.0, d, d);
}
} // namespace

KySignData *kyNewToolObject(KyDocument &document, KySignType::Type type, int page, bool selected)
{
    KySignData *object = document.createSignData();
    object->setSignType(type);
    object->setIsNew(true);
    object->setPageNumber(page);
    object->setPageSize(document.getPageSize(page));
    object->setIsSelect(selected);
    return object;
}

KySignData *kyNewPlacedObject(KyDocument &document, KySignType::Type type, int page, const QRectF &inView,
                              const QSizeF &viewSize, const QSizeF &fixedSize)
{
    KySignData *object = kyNewToolObject(document, type, page, true);
    QRectF rect = object->convertRect(inView, viewSize, object->pageSize());
    if (fixedSize.isValid())
        rect.setSize(fixedSize);
    if (!kyIsFinite(rect)) {
        delete object;
        return nullptr;
    }
    object->setRectInPDF(rect);
    return object;
}

void kySetNewAnnotationKeys(KySignData *annotation)
{
    annotation->setAuthor(KyUser::instance()->getSystemUserName());
    annotation->setTmpAnnotNum(QDateTime::currentMSecsSinceEpoch());
}

int KyDocument::addPicData(int pageNumber, const QUrl &picUrl, const QPointF &pointInView, const QSizeF &viewSize)
{
    const QString path = KyFileUrl::toLocalPath(picUrl);
    QSize picture;
    if (!kyPictureDecodes(path, &picture)) {
        qCDebug(lcDocument) << "无法加载图片:" << path;
        return -1;
    }
    // A fifth of the view width, no taller than the page, and on the page.
    const QRectF placed = kyPlacedPictureRect(pointInView, picture, viewSize);
    if (placed.isEmpty())
        return -1;
    KySignData *image = kyNewPlacedObject(*this, KySignType::ImageData, pageNumber, placed, viewSize);
    if (!image)
        return -1;
    image->setPicUrl(QUrl::fromLocalFile(path));
    image->setWhScale(float(picture.width()) / float(picture.height()));
    placeToolObject(pageNumber, image);
    return 1;
}

// The default font of new text, made one that is installed here: the family's
// face for the bold and italic buttons, else the system's Chinese font. The defaults then
// name it, so the format panel shows what the box is written with.
KyFontCopy::TextFont KyDocument::installedTextFont()
{
    const KyFontCopy::TextFont font = KyFontCopy::fontForText(m_textFontName, m_textFontPath, m_textBold, m_textItalic);
    if (font.fallback)
        qCInfo(lcDocument) << "default text font" << m_textFontName << m_textFontPath << "is not installed; using"
                           << font.family << font.path;
    setTextFontName(font.family);
    setTextFontPath(font.path);
    return font;
}

void KyDocument::resolveTextFont()
{
    installedTextFont();
}

int KyDocument::addTextData(int pageNumber, const QSizeF &viewSize, const QPointF &pointInView)
{
    // A box put close to the page's foot or right edge starts on the page.
    KySignData *text = kyNewPlacedObject(*this, KySignType::TextData, pageNumber,
                                         kyKeptInside(QRectF(pointInView, QSizeF(100, 50)), viewSize), viewSize);
    if (!text)
        return -1;
    text->setFontSizeInPDF(m_textFontSize);
    text->setTextColor(m_textColor);
    const KyFontCopy::TextFont font = installedTextFont();
    text->setFontName(font.family);
    text->setCustomFontPath(font.path);
    text->setBold(m_textBold);
    text->setItalic(m_textItalic);
    text->setUnderline(m_textUnderLine);
    text->setAlign(m_textAlign);
    text->setDegree(m_textDegree);
    text->setText(QString());
    placeToolObject(pageNumber, text);
    return 1;
}

int KyDocument::addAnnotData(int pageNumber, const QSizeF &viewSize, const QPointF &pointInView)
{
    // A note is 20 points square, whatever the scale.
    KySignData *note = kyNewPlacedObject(*this, KySignType::AnnotData, pageNumber,
                                         QRectF(pointInView - QPointF(11.5, 11.5), QSizeF()), viewSize,
                                         QSizeF(20, 20));
    if (!note)
        return -1;
    note->setFillColor(m_fillColor);
    note->setAlpha(m_alpha);
    kySetNewAnnotationKeys(note);
    placeToolObject(pageNumber, note);
    return 1;
}

int KyDocument::addFreeTextAnnot(int pageNumber, const QSizeF &viewSize, const QPointF &pointInView)
{
    KySignData *freeText = kyNewPlacedObject(*this, KySignType::AnnotFreeTextData, pageNumber,
                                             kyKeptInside(QRectF(pointInView, QSizeF(100, 50)), viewSize),
                                             viewSize);
    if (!freeText)
        return -1;
    freeText->setFillColor(m_fillColor);
    freeText->setAlpha(m_alpha);
    freeText->setFontSizeInPDF(m_textFontSize);
    freeText->setTextColor(m_textColor);
    // The engine draws a free text in Helvetica, and Chinese in its standard
    // Chinese font: the object names what the file gets.
    freeText->setFontName(QStringLiteral("Helvetica"));
    kySetNewAnnotationKeys(freeText);
    placeToolObject(pageNumber, freeText);
    return 1;
}

int KyDocument::addAnnotRectData(int pageNumber, const QSizeF &viewSize, const QPointF &startPointInView,
                                 const QPointF &endPointInView, bool shiftPressed)
{
    const QRectF inView = shiftPressed ? squareFrom(startPointInView, endPointInView)
                                       : kySpannedRect(startPointInView, endPointInView);
    return placeShape(KySignType::AnnotRectData, pageNumber, viewSize, inView);
}

int KyDocument::addAnnotCircleData(int pageNumber, const QSizeF &viewSize, const QPointF &startPointInView,
                                   const QPointF &endPointInView, bool shiftPressed)
{
    const QRectF inView = shiftPressed ? circleAround(startPointInView, endPointInView)
                                       : kySpannedRect(startPointInView, endPointInView);
    return placeShape(KySignType::AnnotCircleData, pageNumber, viewSize, inView);
}

int KyDocument::placeShape(KySignType::Type type, int pageNumber, const QSizeF &viewSize, const QRectF &inView)
{
    KySignData *shape = kyNewPlacedObject(*this, type, pageNumber, inView, viewSize);
    if (!shape)
        return -1;
    shape->setFillColor(m_shapeFillColor);
    shape->setBorderColor(m_borderColor);
    shape->setAlpha(m_annotShapeAlpha);
    shape->setThickness(m_thickness);
    kySetNewAnnotationKeys(shape);
    placeToolObject(pageNumber, shape);
    return 1;
}

int KyDocument::addAnnotLineData(int pageNumber, const QSizeF &viewSize, const QPointF &startPointInView,
                                 const QPointF &endPointInView, bool shiftPressed, int arrowType)
{
    QPointF end = endPointInView;
    if (shiftPressed) {
        const double dx = qAbs(end.x() - startPointInView.x());
        const double dy = qAbs(end.y() - startPointInView.y());
        // An exactly diagonal drag keeps its end: a line at 45 degrees.
        if (dx > dy)
            end.setY(startPointInView.y());
        else if (dx < dy)
            end.setX(startPointInView.x());
    }
    const KySignType::Type type = arrowType == 1 ? KySignType::AnnotArrowLineData : KySignType::AnnotLineData;
    KySignData *line = kyNewToolObject(*this, type, pageNumber, true);
    const QSizeF pageSize = line->pageSize();
    const QPointF s = line->convertRect(QRectF(startPointInView, QSizeF()), viewSize, pageSize).topLeft();
    const QPointF e = line->convertRect(QRectF(end, QSizeF()), viewSize, pageSize).topLeft();
    QRectF box = type == KySignType::AnnotArrowLineData ? calculateArrowBoundingRect(s, e, m_thickness)
                                                         : kySpannedRect(s, e);
    const double grow = m_thickness > 1 ? m_thickness : 1;
    box.adjust(-grow, -grow, grow, grow);
    if (!kyIsFinite(box)) {
        delete line;
        return -1;
    }
    line->setFillColor(m_fillColor);
    line->setBorderColor(m_borderColor);
    line->setAlpha(m_annotShapeAlpha);
    line->setThickness(m_thickness);
    kySetNewAnnotationKeys(line);
    line->setRectInPDF(box);
    line->setStartP(s - box.topLeft());
    line->setEndP(e - box.topLeft());
    placeToolObject(pageNumber, line);
    return 1;
}

QRectF KyDocument::calculateArrowBoundingRect(const QPointF &startP, const QPointF &endP, float lineWidth)
{
    const double h = qMax(lineWidth, 1.0f);
    const double headLength = 8.8 * h;
    const double halfWidth = 4.5 * h;
    const float theta = std::atan2(float(endP.y() - startP.y()), float(endP.x() - startP.x()));
    const QPointF u(std::cos(theta), std::sin(theta));
    const QPointF n(-std::sin(theta), std::cos(theta));

    double left = qMin(startP.x(), endP.x()) - lineWidth;
    double top = qMin(startP.y(), endP.y()) - lineWidth;
    double right = qMax(startP.x(), endP.x()) + lineWidth;
    double bottom = qMax(startP.y(), endP.y()) + lineWidth;
    // The wings of a head at either end.
    const QPointF wings[] = {startP + headLength * u + halfWidth * n, startP + headLength * u - halfWidth * n,
                             endP - headLength * u - halfWidth * n, endP - headLength * u + halfWidth * n};
    for (const QPointF &wing : wings) {
        left = qMin(left, wing.x());
        top = qMin(top, wing.y());
        right = qMax(right, wing.x());
        bottom = qMax(bottom, wing.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
