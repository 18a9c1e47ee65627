/*
 * Holds the document's view, annotation, text style, panel and model properties and tells
 * listeners when they change. Most writers compare the new value with the field, return early if
 * it is the same, and otherwise store first and emit last, so a slot reads the new value and a
 * slot that writes the same value back ends the chain there. A few writers also touch related
 * state: the render scale keeps its predecessor, the side panels exclude one another, and the edge
 * bar follows the two side bars. The settings models are created when first read.
 */
#include "kydocument.h"

#include "kyformmodel.h"
#include "kyfuzzycompare.h"
#include "kyheaderfootersetmodel.h"
#include "kywatermarkmodel.h"

#include <QLoggingCategory>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)

// The property writers: each stores and emits only on a change.

float KyDocument::roundedScale(float scale)
{
    const float rounded = std::round(scale * 100.0f) / 100.0f;
    if (rounded > 10.0f)
        return 10.0f;
    if (double(rounded) < 0.1)
        return 0.1f;
    return rounded;
}

void KyDocument::setRenderScale(float scale)
{
    // The comparison uses the rounded value, so small steps cause no signal: at 1.0, a request for
    // 1.004 rounds back to 1.0 and returns.
    const float rounded = roundedScale(scale);
    if (rounded == m_renderScale)
        return;
    // Must run before the next assignment, which overwrites the scale being left.
    m_lastScale = m_renderScale;
    m_renderScale = rounded;
    emit renderScaleChanged(rounded);
}

void KyDocument::setLastScale(float scale)
{
    // A difference that kyLooseEqual accepts as equal is dropped, and the field keeps its older
    // value.
    if (kyLooseEqual(m_lastScale, scale))
        return;
    m_lastScale = scale;
    emit lastScaleChanged();
}

void KyDocument::setAnnotShapeAlpha(float annotShapeAlpha)
{
    if (kyLooseEqual(m_annotShapeAlpha, annotShapeAlpha))
        return;
    m_annotShapeAlpha = annotShapeAlpha;
    emit annotShapeAlphaChanged();
}

void KyDocument::setCurrentPage(int currentPage)
{
    // The page number is stored as given and not checked against the page count, so the caller has
    // to pass a valid one.
    if (m_currentPage == currentPage)
        return;
    m_currentPage = currentPage;
    emit currentPageChanged(currentPage);
}




void KyDocument::setShapeFillColor(const QString &shapeFillColor)
{
    if (m_shapeFillColor == shapeFillColor)
        return;
    m_shapeFillColor = shapeFillColor;
    emit shapeFillColorChanged();
}






void KyDocument::setAuthorFilters(const QVariantList &authorFilters)
{
    // QVariantList compares by content, so an equal list built anew does not notify.
    if (m_authorFilters == authorFilters)
        return;
    m_authorFilters = authorFilters;
    emit authorFiltersChanged();
}

void KyDocument::setAnnotTypeFilters(const QVariantList &annotTypeFilters)
{
    if (m_annotTypeFilters == annotTypeFilters)
        return;
    m_annotTypeFilters = annotTypeFilters;
    emit annotTypeFiltersChanged();
}

void KyDocument::setDrawPaths(const QVariantList &drawPaths)
{
    if (m_drawPaths == drawPaths)
        return;
    m_drawPaths = drawPaths;
    emit drawPathsChanged();
    // Changed drawing paths also count as an edit of the document; setCurrentPath emits no such
    // signal for the path it stores.
    emit editsChanged();
}

void KyDocument::setCurrentPath(const QVariantList &currentPath)
{
    if (m_currentPath == currentPath)
        return;
    m_currentPath = currentPath;
    emit currentPathChanged();
}


void KyDocument::setTextFontSize(int textFontSize)
{
    if (m_textFontSize == textFontSize)
        return;
    m_textFontSize = textFontSize;
    emit textFontSizeChanged();
}

void KyDocument::setTextColor(const QString &textColor)
{
    if (m_textColor == textColor)
        return;
    m_textColor = textColor;
    emit textColorChanged();
}

void KyDocument::setTextAlign(int textAlign)
{
    if (m_textAlign == textAlign)
        return;
    m_textAlign = textAlign;
    emit textAlignChanged();
}

void KyDocument::setTextFontName(const QString &textFontName)
{
    if (m_textFontName == textFontName)
        return;
    m_textFontName = textFontName;
    emit textFontNameChanged();
}

void KyDocument::setTextFontPath(const QString &textFontPath)
{
    if (m_textFontPath == textFontPath)
        return;
    m_textFontPath = textFontPath;
    emit textFontPathChanged();
}

void KyDocument::setTextDegree(int textDegree)
{
    if (m_textDegree == textDegree)
        return;
    m_textDegree = textDegree;
    emit textDegreeChanged();
}

void KyDocument::setTextBold(bool textBold)
{
    if (m_textBold == textBold)
        return;
    m_textBold = textBold;
    emit textBoldChanged();
}

void KyDocument::setTextItalic(bool textItalic)
{
    if (m_textItalic == textItalic)
        return;
    m_textItalic = textItalic;
    emit textItalicChanged();
}

void KyDocument::setTextUnderLine(bool textUnderLine)
{
    if (m_textUnderLine == textUnderLine)
        return;
    m_textUnderLine = textUnderLine;
    emit textUnderLineChanged();
}

void KyDocument::setSelectedText(const QString &selectedText)
{
    if (m_selectedText == selectedText)
        return;
    m_selectedText = selectedText;
    emit selectedTextChanged();
}

void KyDocument::setHaveOriginWater(bool haveOriginWater)
{
    // What the probe would find later must not overwrite what is set now.
    finishStampProbe();
    if (m_haveOriginWater == haveOriginWater)
        return;
    m_haveOriginWater = haveOriginWater;
    emit haveOriginWaterChanged();
}

void KyDocument::setShowToolBar(bool showToolBar)
{
    if (m_showToolBar == showToolBar)
        return;
    m_showToolBar = showToolBar;
    emit showToolBarChanged(showToolBar);
}

void KyDocument::setShowBookmark(bool showBookmark)
{
    if (m_showBookmark == showBookmark)
        return;
    m_showBookmark = showBookmark;
    emit showBookmarkChanged(showBookmark);
}

void KyDocument::setFitWithScale(float fitWithScale)
{
    // Compared exactly, unlike the last scale and the annotation alpha, so even a tiny difference
    // is stored and announced.
    if (m_fitWithScale == fitWithScale)
        return;
    m_fitWithScale = fitWithScale;
    emit fitWithScaleChanged(fitWithScale);
}

void KyDocument::setHaveOriginHeader(bool haveOriginHeader)
{
    // As with the watermark flag, the probe is settled before the flag is compared or written.
    finishStampProbe();
    if (m_haveOriginHeader == haveOriginHeader)
        return;
    m_haveOriginHeader = haveOriginHeader;
    emit haveOriginHeaderChanged();
}

void KyDocument::setIsReal(bool isReal)
{
    if (m_isReal == isReal)
        return;
    m_isReal = isReal;
    emit isRealChanged();
}

// At most one of the thumbnail, outline and form-list panels shows.
// The three side panels share one place: showing one hides the others, and every
// flag that changes announces it, so views bound to any of them stay true.
void KyDocument::showSidePanel(bool thumbnail, bool outline, bool formList)
{
    // The three differences are taken before any field is overwritten, and all fields are stored
    // before the first signal, so a slot never sees two panels shown. With the outline open,
    // showing the thumbnails announces thumbnail and outline, and the form list stays silent.
    const bool thumbnailChanged = m_showThumbnail != thumbnail;
    const bool outlineChanged = m_showOutline != outline;
    const bool formListChanged = m_showFormList != formList;
    m_showThumbnail = thumbnail;
    m_showOutline = outline;
    m_showFormList = formList;
    if (thumbnailChanged)
        emit showThumbnailChanged(thumbnail);
    if (outlineChanged)
        emit showOutlineChanged(outline);
    if (formListChanged)
        emit showFormListChanged(formList);
}

void KyDocument::setShowThumbnail(bool value)
{
    // This return also protects the other panels: hiding thumbnails that are already hidden must
    // not reach showSidePanel, which would then close an open outline or form list.
    if (m_showThumbnail == value)
        return;
    showSidePanel(value, false, false);
}

void KyDocument::setShowOutline(bool value)
{
    if (m_showOutline == value)
        return;
    showSidePanel(false, value, false);
}

void KyDocument::setShowFormList(bool value)
{
    if (m_showFormList == value)
        return;
    showSidePanel(false, false, value);
}

// The edge bar shows while either side bar does.
void KyDocument::setShowLeftBar(bool value)
{
    if (m_showLeftBar == value)
        return;
    m_showLeftBar = value;
    // Recomputed before the signal, so its slots read a matching edge bar state. Hiding the left
    // bar while the right one shows leaves the edge bar on.
    m_showEdgeBar = m_showLeftBar || m_showRightBar;
    emit showLeftBarChanged(value);
}

void KyDocument::setShowRightBar(bool value)
{
    if (m_showRightBar == value)
        return;
    m_showRightBar = value;
    m_showEdgeBar = m_showLeftBar || m_showRightBar;
    emit showRightBarChanged(value);
}

// Drives both side bars to the same value. If one side bar already keeps the edge bar on, a call
// with true returns early and the other side bar stays hidden; a call with false hides both.
void KyDocument::setShowEdgeBar(bool value)
{
    if (m_showEdgeBar == value)
        return;
    m_showEdgeBar = value;
    if (m_showLeftBar != value) {
        m_showLeftBar = value;
        // Keeps the edge flag true to the side bars at each signal. Hiding with both shown, the
        // flag is on again while showLeftBarChanged runs, because the right bar still shows, and
        // goes off once the right bar is cleared below.
        m_showEdgeBar = m_showLeftBar || m_showRightBar;
        emit showLeftBarChanged(value);
    }
    if (m_showRightBar != value) {
        m_showRightBar = value;
        m_showEdgeBar = m_showLeftBar || m_showRightBar;
        emit showRightBarChanged(value);
    }
    emit showEdgeBarChanged(value);
}

void KyDocument::setSelectFormModel(KyFormModel *formModel)
{
    if (m_selectFormModel == formModel)
        return;
    m_selectFormModel = formModel;
    // Null is a valid argument and clears the selection, so the id is read only from a real model.
    if (formModel)
        qCDebug(lcDocument) << "选中新form:" << formModel->objId();
    else
        qCDebug(lcDocument) << "m_selectFormModel-NULL";
    emit selectFormModelChanged();
}

// The settings models: made on first read with the document as parent. A model
// replaced by a writer is not deleted; it stays a child of its parent.

KyHeaderFooterSetModel *KyDocument::headerFooterSetModel()
{
    // Creating the model here emits no change signal. After a writer stores null, the next read
    // makes a fresh model.
    if (!m_headerFooterSetModel) {
        m_headerFooterSetModel = new KyHeaderFooterSetModel(this);
        m_headerFooterSetModel->setFirstPage(1);
        // The page range is filled in once, at creation: a document of 12 pages starts with 1 to
        // 12.
        m_headerFooterSetModel->setSecondPage(getPageCount());
    }
    return m_headerFooterSetModel;
}

void KyDocument::setHeaderFooterSetModel(KyHeaderFooterSetModel *headerFooterSetModel)
{
    if (m_headerFooterSetModel == headerFooterSetModel)
        return;
    m_headerFooterSetModel = headerFooterSetModel;
    emit headerFooterSetModelChanged();
}

KyHeaderFooterSetModel *KyDocument::previousHeaderFooterSetModel()
{
    // Unlike the current model, this one gets no page range and keeps what its constructor sets.
    if (!m_previousHeaderFooterSetModel)
        m_previousHeaderFooterSetModel = new KyHeaderFooterSetModel(this);
    return m_previousHeaderFooterSetModel;
}

void KyDocument::setPreviousHeaderFooterSetModel(KyHeaderFooterSetModel *model)
{
    // There is no comparison here, so the signal goes out even when the same pointer is stored
    // again.
    m_previousHeaderFooterSetModel = model;
    emit previousHeaderFooterSetModelChanged();
}

KyWaterMarkModel *KyDocument::waterMarkModel()
{
    if (!m_waterMarkModel)
        m_waterMarkModel = new KyWaterMarkModel(this);
    return m_waterMarkModel;
}

void KyDocument::setWaterMarkModel(KyWaterMarkModel *waterMarkModel)
{
    // Compares pointers, not settings: a different model with equal contents still counts as a
    // change.
    if (m_waterMarkModel == waterMarkModel)
        return;
    m_waterMarkModel = waterMarkModel;
    emit waterMarkModelChanged();
}

KyWaterMarkModel *KyDocument::previousWaterMarkModel()
{
    if (!m_previousWaterMarkModel)
        m_previousWaterMarkModel = new KyWaterMarkModel(this);
    return m_previousWaterMarkModel;
}

void KyDocument::setPreviousWaterMarkModel(KyWaterMarkModel *model)
{
    // Stored and announced unconditionally, like the previous header and footer model.
    m_previousWaterMarkModel = model;
    emit previousWaterMarkModelChanged();
}
