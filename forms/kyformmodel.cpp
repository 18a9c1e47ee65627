/*
 * Holds what the views show of one form field: its place on the page, its value, its look and its
 * state in the window. A property setter returns early when nothing changes; otherwise it stores
 * first and emits afterwards, so a slot that reads back gets the new value and a two-way binding
 * comes to rest. setUnisonState is the exception and stores silently. The setters check no ranges
 * and adjust no other property, so a caller that changes related ones sets each of them.
 */
#include "kyformmodel.h"

#include "kyfuzzycompare.h"

KyFormModel::KyFormModel(QObject *parent)
    : QObject(parent)
{
}

KyFormModel::~KyFormModel() = default;

// Worked out anew on each call from the rectangle and the page size, so a result kept by a caller
// goes stale when either of them or the view's size changes.
QRectF KyFormModel::getRectInView(const QSizeF &viewSize) const
{
    return convertRect(m_rectInPDF, m_pageSize, viewSize);
}

// Scales each axis by itself: on a 600 x 800 page shown at 1200 x 1600 both factors are 2, and
// (10, 20, 100, 30) becomes (20, 40, 200, 60). The y axis is not flipped, so both spaces must
// count it in the same direction. Neither side of inSize may be zero, as both are divisors.
QRectF KyFormModel::convertRect(const QRectF &rect, const QSizeF &inSize, const QSizeF &toSize) const
{
    const double sx = toSize.width() / inSize.width();
    const double sy = toSize.height() / inSize.height();
    return QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy);
}

void KyFormModel::setType(int type)
{
    if (m_type == type)
        return;
    m_type = type;
    emit typeChanged();
}

void KyFormModel::setPage(int page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

void KyFormModel::setObjNum(int objNum)
{
    if (m_objNum == objNum)
        return;
    m_objNum = objNum;
    emit objNumChanged();
}

void KyFormModel::setRectInPDF(const QRectF &rectInPDF)
{
    // The == of QRectF tolerates small differences, which could swallow a slight move of the
    // field; hence the helper.
    if (kyPreciseEqual(m_rectInPDF, rectInPDF))
        return;
    m_rectInPDF = rectInPDF;
    emit rectInPDFChanged();
}

void KyFormModel::setFieldName(const QString &fieldName)
{
    if (m_fieldName == fieldName)
        return;
    m_fieldName = fieldName;
    emit fieldNameChanged();
}

// Selects this field only. Radio buttons that go together with it, as inUnisonWith tells, have to
// be set by the caller.
void KyFormModel::setIsSelect(int isSelect)
{
    if (m_isSelect == isSelect)
        return;
    m_isSelect = isSelect;
    emit isSelectChanged();
}

// Leaves m_formatValue and m_hasEdit as they are; both have setters of their own.
void KyFormModel::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged();
}

void KyFormModel::setFormatValue(const QString &formatValue)
{
    if (m_formatValue == formatValue)
        return;
    m_formatValue = formatValue;
    emit formatValueChanged();
}

void KyFormModel::setMultiLine(int multiLine)
{
    if (m_multiLine == multiLine)
        return;
    m_multiLine = multiLine;
    emit multiLineChanged();
}

void KyFormModel::setSubType(int subType)
{
    if (m_subType == subType)
        return;
    m_subType = subType;
    emit subTypeChanged();
}

void KyFormModel::setMultiSelect(int multiSelect)
{
    if (m_multiSelect == multiSelect)
        return;
    m_multiSelect = multiSelect;
    emit multiSelectChanged();
}

void KyFormModel::setSelOpt(int selOpt)
{
    if (m_selOpt == selOpt)
        return;
    m_selOpt = selOpt;
    emit selOptChanged();
}

void KyFormModel::setIsSign(int isSign)
{
    if (m_isSign == isSign)
        return;
    m_isSign = isSign;
    emit isSignChanged();
}

void KyFormModel::setHaveImg(int haveImg)
{
    if (m_haveImg == haveImg)
        return;
    m_haveImg = haveImg;
    emit haveImgChanged();
}

void KyFormModel::setNumOpts(int numOpts)
{
    if (m_numOpts == numOpts)
        return;
    m_numOpts = numOpts;
    emit numOptsChanged();
}

void KyFormModel::setMaxLen(int maxLen)
{
    if (m_maxLen == maxLen)
        return;
    m_maxLen = maxLen;
    emit maxLenChanged();
}

void KyFormModel::setTxFormat(const QString &txFormat)
{
    if (m_txFormat == txFormat)
        return;
    m_txFormat = txFormat;
    emit txFormatChanged();
}

// Entries are compared in order, so the same options in another order count as a change. m_numOpts
// is not derived from the list and has to be set as well.
void KyFormModel::setOpts(const QStringList &opts)
{
    if (m_opts == opts)
        return;
    m_opts = opts;
    emit optsChanged();
}

void KyFormModel::setSelOpts(const QStringList &selOpts)
{
    if (m_selOpts == selOpts)
        return;
    m_selOpts = selOpts;
    emit selOptsChanged();
}

void KyFormModel::setAligment(int aligment)
{
    if (m_aligment == aligment)
        return;
    m_aligment = aligment;
    emit aligmentChanged();
}

void KyFormModel::setTextColor(const QColor &textColor)
{
    // QColor compares the colour model too: the same red given once as RGB and once as HSV counts
    // as a change.
    if (m_textColor == textColor)
        return;
    m_textColor = textColor;
    emit textColorChanged();
}

void KyFormModel::setFillColor(const QColor &fillColor)
{
    if (m_fillColor == fillColor)
        return;
    m_fillColor = fillColor;
    emit fillColorChanged();
}

void KyFormModel::setFontSizeInPDF(double fontSizeInPDF)
{
    // An exact comparison: even a tiny difference in size is stored and signalled.
    if (m_fontSizeInPDF == fontSizeInPDF)
        return;
    m_fontSizeInPDF = fontSizeInPDF;
    emit fontSizeInPDFChanged();
}

void KyFormModel::setBorderWidth(double borderWidth)
{
    if (m_borderWidth == borderWidth)
        return;
    m_borderWidth = borderWidth;
    emit borderWidthChanged();
}

void KyFormModel::setBorderColor(const QColor &borderColor)
{
    if (m_borderColor == borderColor)
        return;
    m_borderColor = borderColor;
    emit borderColorChanged();
}

void KyFormModel::setBorderType(int borderType)
{
    if (m_borderType == borderType)
        return;
    m_borderType = borderType;
    emit borderTypeChanged();
}

void KyFormModel::setPageSize(const QSizeF &pageSize)
{
    // A new page size also moves what getRectInView returns, yet rectInPDFChanged is not emitted,
    // so a view that places the field has to follow both signals.
    if (kyPreciseEqual(m_pageSize, pageSize))
        return;
    m_pageSize = pageSize;
    emit pageSizeChanged();
}

void KyFormModel::setFatherSize(const QSize &fatherSize)
{
    if (m_fatherSize == fatherSize)
        return;
    m_fatherSize = fatherSize;
    emit fatherSizeChanged();
}

void KyFormModel::setIsOnFocus(bool isOnFocus)
{
    if (m_isOnFocus == isOnFocus)
        return;
    m_isOnFocus = isOnFocus;
    emit isOnFocusChanged();
}

void KyFormModel::setRedAlert(bool redAlert)
{
    if (m_redAlert == redAlert)
        return;
    m_redAlert = redAlert;
    emit redAlertChanged();
}

void KyFormModel::setPreViewMode(bool preViewMode)
{
    if (m_preViewMode == preViewMode)
        return;
    m_preViewMode = preViewMode;
    emit preViewModeChanged();
}

void KyFormModel::setFontSize(double fontSize)
{
    if (m_fontSize == fontSize)
        return;
    m_fontSize = fontSize;
    emit fontSizeChanged();
}

void KyFormModel::setObjId(const QString &objId)
{
    if (m_objId == objId)
        return;
    m_objId = objId;
    emit objIdChanged();
}

void KyFormModel::setImg(const QImage &img)
{
    // Images that share their data are equal at once; others may be compared pixel by pixel, which
    // takes longer the larger they are.
    if (m_img == img)
        return;
    m_img = img;
    emit imgChanged();
}

void KyFormModel::setHasEdit(bool hasEdit)
{
    if (m_hasEdit == hasEdit)
        return;
    m_hasEdit = hasEdit;
    emit hasEditChanged();
}

void KyFormModel::setImgPath(const QString &imgPath)
{
    // Only the path is compared: a file written again under the same path gives no signal.
    if (m_imgPath == imgPath)
        return;
    m_imgPath = imgPath;
    emit imgPathChanged();
}

void KyFormModel::setChildren(const QObjectList &children)
{
    // Compares the pointers and their order, not what the objects hold. The objects are not given
    // a new parent here, so storing them does not make this model their owner.
    if (m_children == children)
        return;
    m_children = children;
    emit childrenChanged();
}

void KyFormModel::setExpand(bool expand)
{
    if (m_expand == expand)
        return;
    m_expand = expand;
    emit expandChanged();
}

void KyFormModel::setListSelect(bool listSelect)
{
    if (m_listSelect == listSelect)
        return;
    m_listSelect = listSelect;
    emit listSelectChanged();
}

void KyFormModel::setTips(const QString &tips)
{
    if (m_tips == tips)
        return;
    m_tips = tips;
    emit tipsChanged();
}

// True for two different radio buttons with the same field name and the same non-empty state. Two
// buttons named "pay" with the state "card" match; "card" and "cash" do not, nor do two with empty
// states. The null test has to stay first, since the later ones call into other.
bool KyFormModel::inUnisonWith(const KyFormModel *other) const
{
    return other && other != this && !m_unisonState.isEmpty() && m_type == RadioButton
        && other->type() == RadioButton && other->fieldName() == m_fieldName && other->unisonState() == m_unisonState;
}

// Emits nothing, so a binding does not learn of a new state; inUnisonWith reads it afresh when
// called.
void KyFormModel::setUnisonState(const QString &state)
{
    m_unisonState = state;
}

void KyFormModel::setJsStr(const QString &jsStr)
{
    if (m_jsStr == jsStr)
        return;
    m_jsStr = jsStr;
    emit jsStrChanged();
}

void KyFormModel::setHasDelete(bool hasDelete)
{
    if (m_hasDelete == hasDelete)
        return;
    m_hasDelete = hasDelete;
    emit hasDeleteChanged();
}

// Only records the flag: setValue and the other setters still accept changes on a read-only field,
// so whoever edits has to ask first.
void KyFormModel::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    emit readOnlyChanged();
}
