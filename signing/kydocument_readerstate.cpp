/*
 * Tracks the active tool and pushes style changes onto selected objects. A setter whose value
 * equals the current one returns at once, with nothing emitted or restyled; otherwise it stores
 * the value, emits its signal and calls restyleSelected, which finds the selected objects in
 * m_signDataByPage and announces the page of each one it changes. A tool change through
 * setReaderType or placeToolObject first closes what the old tool left open, the crop data and the
 * drawn path, and only then emits readerTypeChanged.
 */
#include "kydocument.h"

#include "kyfuzzycompare.h"
#include "kysigndata.h"

#include <algorithm>

// The reader's tool and the current style that tools give to new objects. A
// style setter also restyles the selected object when its kind takes that style.

namespace {
using Kind = KySignType::Type;
} // namespace

// There is no separate record of the selection, so all pages are searched. If several objects are
// selected, each one of a listed kind is changed and announced; a selected object of another kind
// keeps its style.
template <typename Apply>
void KyDocument::restyleSelected(std::initializer_list<int> kinds, Apply apply)
{
    const int pageCount = getPageCount();
    for (int page = 0; page < pageCount; ++page) {
        // A copy of the page's list, not a reference: a slot run by signDataChanged could change
        // m_signDataByPage during the loop, and the shared pointers in the copy keep the items
        // alive until it ends.
        const QList<QSharedPointer<KySignData>> items = m_signDataByPage.value(page);
        for (const auto &item : items) {
            if (!item->isSelect() || std::find(kinds.begin(), kinds.end(), int(item->signType())) == kinds.end())
                continue;
            apply(item.data());
            emit signDataChanged(item->pageNumber());
        }
    }
}

void KyDocument::setReaderType(KySignType::ReaderState readerType)
{
    if (m_readerType == int(readerType))
        return;
    // Tested while m_readerType still holds the old tool: going from EditCrop to Normal removes
    // the crop data, going from Normal to EditCrop does not.
    if (m_readerType == KySignType::EditCrop)
        removeCropData();
    m_readerType = readerType;
    if (readerType != KySignType::Normal)
        selectSignData(nullptr);
    finishDrawPath();
    emit readerTypeChanged(readerType);
}

// Changes the tool and announces it with none of the side effects of setReaderType: crop data,
// selection and an unfinished path stay as they are.
void KyDocument::showReaderType(KySignType::ReaderState readerType)
{
    if (m_readerType == int(readerType))
        return;
    m_readerType = readerType;
    emit readerTypeChanged(readerType);
}

void KyDocument::placeToolObject(int pageNumber, KySignData *signData)
{
    insertSignData(pageNumber, signData);
    if (m_readerType != KySignType::Normal) {
        // Back to reading without clearing the selection, so the new object stays selected.
        if (m_readerType == KySignType::EditCrop)
            removeCropData();
        m_readerType = KySignType::Normal;
        finishDrawPath();
        emit readerTypeChanged(KySignType::Normal);
    }
    // The range test relies on the annotation kinds lying together in KySignType, from AnnotData
    // to AnnotHighlightData. A kind added outside these two bounds would not emit
    // addAnnotFinished.
    const int type = signData->signType();
    if (type >= KySignType::AnnotData && type <= KySignType::AnnotHighlightData)
        emit addAnnotFinished();
    if (type != KySignType::ImageData)
        emit selectSignDataChanged(signData);
}

void KyDocument::setCurrentDrawPage(int currentDrawPage)
{
    if (m_currentDrawPage == currentDrawPage)
        return;
    // Must come before the assignment, so that the path is finished while the page it was drawn on
    // is still the current one.
    finishDrawPath();
    m_currentDrawPage = currentDrawPage;
    emit currentDrawPageChanged();
}

void KyDocument::setFillColor(const QString &fillColor)
{
    if (m_fillColor == fillColor)
        return;
    m_fillColor = fillColor;
    emit fillColorChanged(fillColor);
    restyleSelected({Kind::AnnotData, Kind::AnnotRectData, Kind::AnnotCircleData, Kind::AnnotLineData,
                     Kind::AnnotArrowLineData, Kind::AnnotCloudData, Kind::AnnotDuobianData, Kind::AnnotLinesData,
                     Kind::AnnotDrawData, Kind::AnnotHighlightData},
                    [&](KySignData *item) { item->setFillColor(fillColor); });
}

void KyDocument::setBorderColor(const QString &borderColor)
{
    if (m_borderColor == borderColor)
        return;
    m_borderColor = borderColor;
    emit borderColorChanged(borderColor);
    restyleSelected({Kind::AnnotRectData, Kind::AnnotCircleData},
                    [&](KySignData *item) { item->setBorderColor(borderColor); });
}

void KyDocument::setAlpha(float alpha)
{
    if (kyLooseEqual(m_alpha, alpha))
        return;
    m_alpha = alpha;
    emit alphaChanged(alpha);
    // Drawings and highlights are listed here although they have alpha setters of their own, so on
    // a selected one the setter that took effect last decides.
    restyleSelected({Kind::TextData, Kind::ImageData, Kind::AnnotData, Kind::AnnotRectData, Kind::AnnotCircleData,
                     Kind::AnnotFreeTextData, Kind::AnnotLineData, Kind::AnnotArrowLineData, Kind::AnnotCloudData,
                     Kind::AnnotDuobianData, Kind::AnnotLinesData, Kind::AnnotDrawData, Kind::AnnotHighlightData,
                     Kind::CropData},
                    [&](KySignData *item) { item->setAlpha(alpha); });
}

void KyDocument::setAnnotDrawAlpha(float annotDrawAlpha)
{
    if (kyLooseEqual(m_annotDrawAlpha, annotDrawAlpha))
        return;
    m_annotDrawAlpha = annotDrawAlpha;
    emit annotDrawAlphaChanged(annotDrawAlpha);
    // The drawing preview repaints on alphaChanged; the alpha member keeps its value.
    emit alphaChanged(annotDrawAlpha);
    restyleSelected({Kind::AnnotDrawData}, [&](KySignData *item) { item->setAlpha(annotDrawAlpha); });
}

void KyDocument::setAnnotHighlightAlpha(float annotHighlightAlpha)
{
    if (kyLooseEqual(m_annotHighlightAlpha, annotHighlightAlpha))
        return;
    m_annotHighlightAlpha = annotHighlightAlpha;
    emit annotHighlightAlphaChanged();
    restyleSelected({Kind::AnnotHighlightData}, [&](KySignData *item) { item->setAlpha(annotHighlightAlpha); });
}

void KyDocument::setThickness(int thickness)
{
    if (m_thickness == thickness)
        return;
    m_thickness = thickness;
    restyleSelected({Kind::AnnotRectData, Kind::AnnotCircleData, Kind::AnnotLineData, Kind::AnnotArrowLineData,
                     Kind::AnnotDrawData},
                    [&](KySignData *item) { item->setThickness(thickness); });
    // Emitted after the restyling, unlike the colour and alpha signals, so a slot on it finds the
    // selected objects already changed.
    emit thicknessChanged(thickness);
}

void KyDocument::setStraightLineType(int straightLineType)
{
    if (m_straightLineType == straightLineType)
        return;
    m_straightLineType = straightLineType;
    restyleSelected({Kind::AnnotLineData, Kind::AnnotArrowLineData, Kind::AnnotDrawData},
                    [&](KySignData *item) { item->setLineType(straightLineType); });
    emit straightLineTypeChanged(straightLineType);
}
