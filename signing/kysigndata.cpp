/*
 * Stores the values of one edit object behind setters that return early when nothing changes,
 * which also keeps two-way bindings from looping. Setters that call markEdited raise the edit
 * flag, and it stays up until setHasEdit(false). Filling an object through them raises it as well,
 * so code that loads a saved annotation has to clear the flag afterwards. Some setters mark the
 * edit before storing the value and others after emitting its signal, which decides what a handler
 * sees.
 */
#include "kysigndata.h"

#include "kyfuzzycompare.h"

KySignData::KySignData(QObject *parent)
    : QObject(parent)
{
}

KySignData::~KySignData() = default;

// From a frame of 100 by 200 to one of 200 by 600, the rectangle (10, 20, 30, 40) becomes (20, 60,
// 60, 120). Both sides of inSize must be non-zero, or the divisions give infinities or NaN.
QRectF KySignData::convertRect(const QRectF &rect, const QSizeF &inSize, const QSizeF &toSize) const
{
    return QRectF(rect.x() * toSize.width() / inSize.width(), rect.y() * toSize.height() / inSize.height(),
                  rect.width() * toSize.width() / inSize.width(),
                  rect.height() * toSize.height() / inSize.height());
}

// Stays silent once the flag is up, so a drag that sets the rectangle many times emits
// hasEditChanged once.
void KySignData::markEdited()
{
    if (m_hasEdit)
        return;
    m_hasEdit = true;
    emit hasEditChanged(true);
}

void KySignData::setSignType(KySignType::Type signType)
{
    if (m_signType == signType)
        return;
    m_signType = signType;
    emit signTypeChanged(signType);
}

// Compared through kyPreciseEqual and not with QRectF's own ==, which is approximate and can take
// a tiny move for no change.
void KySignData::setRectInPDF(const QRectF &rectInPDF)
{
    if (kyPreciseEqual(m_rectInPDF, rectInPDF))
        return;
    m_rectInPDF = rectInPDF;
    emit rectInPDFChanged(rectInPDF);
    markEdited();
}

void KySignData::setPageSize(const QSizeF &pageSize)
{
    if (kyPreciseEqual(m_pageSize, pageSize))
        return;
    m_pageSize = pageSize;
    emit pageSizeChanged(pageSize);
}

void KySignData::setPageNumber(int pageNumber)
{
    if (m_pageNumber == pageNumber)
        return;
    m_pageNumber = pageNumber;
    emit pageNumberChanged(pageNumber);
}

// Doesn't raise the edit flag. Text boxes are written by writeItem as objects without a number,
// and on that path the flag isn't looked at.
void KySignData::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged(text);
}

void KySignData::setFontSizeInPDF(float fontSizeInPDF)
{
    if (m_fontSizeInPDF == fontSizeInPDF)
        return;
    m_fontSizeInPDF = fontSizeInPDF;
    emit fontSizeInPDFChanged(fontSizeInPDF);
}

void KySignData::setIsNew(bool isNew)
{
    if (m_isNew == isNew)
        return;
    m_isNew = isNew;
    emit isNewChanged(isNew);
}

void KySignData::setIsSelect(bool isSelect)
{
    if (m_isSelect == isSelect)
        return;
    m_isSelect = isSelect;
    emit isSelectChanged(isSelect);
}

void KySignData::setTextColor(const QString &textColor)
{
    if (m_textColor == textColor)
        return;
    m_textColor = textColor;
    emit textColorChanged(textColor);
    markEdited();
}

void KySignData::setCustomFontPath(const QString &customFontPath)
{
    if (m_customFontPath == customFontPath)
        return;
    m_customFontPath = customFontPath;
    emit customFontPathChanged(customFontPath);
}

void KySignData::setPicUrl(const QUrl &picUrl)
{
    if (m_picUrl == picUrl)
        return;
    m_picUrl = picUrl;
    emit picUrlChanged(picUrl);
}

void KySignData::setWhScale(float whScale)
{
    if (m_whScale == whScale)
        return;
    m_whScale = whScale;
    emit whScaleChanged(whScale);
}

void KySignData::setFillColor(const QString &fillColor)
{
    if (m_fillColor == fillColor)
        return;
    m_fillColor = fillColor;
    emit fillColorChanged(fillColor);
    markEdited();
}

void KySignData::setBorderColor(const QString &borderColor)
{
    if (m_borderColor == borderColor)
        return;
    m_borderColor = borderColor;
    emit borderColorChanged(borderColor);
    markEdited();
}

void KySignData::setAlpha(float alpha)
{
    if (m_alpha == alpha)
        return;
    m_alpha = alpha;
    emit alphaChanged(alpha);
    markEdited();
}

void KySignData::setThickness(int thickness)
{
    if (m_thickness == thickness)
        return;
    m_thickness = thickness;
    emit thicknessChanged(thickness);
    markEdited();
}

// Going from 0 to a real number turns the object from new to saved: writeItem then stops writing
// it in full and acts only on hasEdit or hasDelete.
void KySignData::setAnnotNum(int annotNum)
{
    if (m_annotNum == annotNum)
        return;
    m_annotNum = annotNum;
    emit annotNumChanged(annotNum);
}

void KySignData::setTmpAnnotNum(qlonglong tmpAnnotNum)
{
    if (m_tmpAnnotNum == tmpAnnotNum)
        return;
    m_tmpAnnotNum = tmpAnnotNum;
    emit tmpAnnotNumChanged(tmpAnnotNum);
}

// The one way to lower the edit flag, as markEdited only raises it.
void KySignData::setHasEdit(bool hasEdit)
{
    if (m_hasEdit == hasEdit)
        return;
    m_hasEdit = hasEdit;
    emit hasEditChanged(hasEdit);
}

// Taking a deletion back marks the object as edited too. A saved annotation that was deleted and
// restored is therefore updated by the next save, with a new modification date.
void KySignData::setHasDelete(bool hasDelete)
{
    if (m_hasDelete == hasDelete)
        return;
    m_hasDelete = hasDelete;
    emit hasDeleteChanged(hasDelete);
    markEdited();
}

void KySignData::setAuthor(const QString &author)
{
    if (m_author == author)
        return;
    m_author = author;
    emit authorChanged(author);
    markEdited();
}

void KySignData::setContent(const QString &content)
{
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged(content);
    markEdited();
}

void KySignData::setFontName(const QString &fontName)
{
    if (m_fontName == fontName)
        return;
    m_fontName = fontName;
    emit fontNameChanged(fontName);
    markEdited();
}

void KySignData::setAlign(int align)
{
    if (m_align == align)
        return;
    m_align = align;
    emit alignChanged(align);
    markEdited();
}

void KySignData::setStartP(const QPointF &startP)
{
    if (kyPreciseEqual(m_startP, startP))
        return;
    m_startP = startP;
    emit startPChanged(startP);
    markEdited();
}

void KySignData::setEndP(const QPointF &endP)
{
    if (kyPreciseEqual(m_endP, endP))
        return;
    m_endP = endP;
    emit endPChanged(endP);
    markEdited();
}

// Not marked as an edit: the writers stamp the save's own time and don't read this text.
void KySignData::setEditTime(const QString &editTime)
{
    if (m_editTime == editTime)
        return;
    m_editTime = editTime;
    emit editTimeChanged(editTime);
}

void KySignData::setDrawPaths(const QVariantList &drawPaths)
{
    if (m_drawPaths == drawPaths)
        return;
    m_drawPaths = drawPaths;
    emit drawPathsChanged();
    markEdited();
}

// The edit is marked before the value is stored, so a hasEditChanged handler still reads the old
// value here, while a boldChanged handler already finds hasEdit true. In setRectInPDF it is the
// other way round.
void KySignData::setBold(bool bold)
{
    if (m_bold == bold)
        return;
    markEdited();
    m_bold = bold;
    emit boldChanged(bold);
}

void KySignData::setItalic(bool italic)
{
    if (m_italic == italic)
        return;
    markEdited();
    m_italic = italic;
    emit italicChanged(italic);
}

void KySignData::setUnderline(bool underline)
{
    if (m_underline == underline)
        return;
    markEdited();
    m_underline = underline;
    emit underlineChanged(underline);
}

void KySignData::setDegree(int degree)
{
    if (m_degree == degree)
        return;
    markEdited();
    m_degree = degree;
    emit degreeChanged(degree);
}

void KySignData::setLineType(int lineType)
{
    if (m_lineType == lineType)
        return;
    m_lineType = lineType;
    emit lineTypeChanged();
    markEdited();
}

// Leaves the edit flag alone, in step with updateSavedAnnot, which doesn't send the rectangles of
// a saved highlight.
void KySignData::setHighlightRects(const QVariantList &highlightRects)
{
    if (m_highlightRects == highlightRects)
        return;
    m_highlightRects = highlightRects;
    emit highlightRectsChanged();
}

void KySignData::setIsMultiline(bool isMultiline)
{
    if (m_isMultiline == isMultiline)
        return;
    m_isMultiline = isMultiline;
    emit isMultilineChanged();
}

void KySignData::setStyleName(const QString &styleName)
{
    if (m_styleName == styleName)
        return;
    m_styleName = styleName;
    emit styleNameChanged();
}

// Runs through setStyleName, so resetting a name that is already empty emits nothing.
void KySignData::resetStyleName()
{
    setStyleName(QString());
}
