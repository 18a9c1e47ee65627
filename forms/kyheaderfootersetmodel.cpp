/*
 * Stores header and footer settings and makes copies of them. Setters write the field first and
 * emit afterwards, so a handler that reads the property back gets the new value. Copying takes
 * another path: deepCopy() goes through the copy constructor, which goes through the assignment
 * operator, and that writes the fields directly.
 */
#include "kyheaderfootersetmodel.h"

KyHeaderFooterSetModel::KyHeaderFooterSetModel(QObject *parent)
    : QObject(parent)
{
}

// QObject can't be copied, so the base is built afresh with the parent alone. Signal connections,
// the object name and child objects of the source don't come along.
KyHeaderFooterSetModel::KyHeaderFooterSetModel(const KyHeaderFooterSetModel &other)
    : QObject(other.parent())
{
    *this = other;
}

KyHeaderFooterSetModel &KyHeaderFooterSetModel::operator=(const KyHeaderFooterSetModel &other)
{
    // The list is kept by hand: a new setting must be added here too, or copies and deepCopy()
    // would silently keep its default. Assigning a model to itself changes nothing, so no check is
    // needed.
    m_fontName = other.m_fontName;
    m_fontPath = other.m_fontPath;
    m_fontSize = other.m_fontSize;
    m_fontColor = other.m_fontColor;
    m_underline = other.m_underline;
    m_leftMargin = other.m_leftMargin;
    m_rightMargin = other.m_rightMargin;
    m_topMargin = other.m_topMargin;
    m_bottomMargin = other.m_bottomMargin;
    m_leftHeaderText = other.m_leftHeaderText;
    m_centerHeaderText = other.m_centerHeaderText;
    m_rightHeaderText = other.m_rightHeaderText;
    m_leftFooterText = other.m_leftFooterText;
    m_centerFooterText = other.m_centerFooterText;
    m_rightFooterText = other.m_rightFooterText;
    m_pageNumberFormat = other.m_pageNumberFormat;
    m_startPage = other.m_startPage;
    m_dateFormat = other.m_dateFormat;
    m_firstPage = other.m_firstPage;
    m_secondPage = other.m_secondPage;
    m_pageRangeType = other.m_pageRangeType;
    m_applicableType = other.m_applicableType;
    return *this;
}

KyHeaderFooterSetModel::~KyHeaderFooterSetModel() = default;

// The source's parent owns the result and frees it; when the source has no parent, a C++ caller
// has to delete the copy.
KyHeaderFooterSetModel *KyHeaderFooterSetModel::deepCopy() const
{
    return new KyHeaderFooterSetModel(*this);
}

// No comparison with the old value, here or in the setters below. A handler of the signal that
// calls the same setter again would therefore recurse without end.
void KyHeaderFooterSetModel::setFontName(const QString &fontName)
{
    m_fontName = fontName;
    emit fontNameChanged();
}

void KyHeaderFooterSetModel::setFontPath(const QString &fontPath)
{
    m_fontPath = fontPath;
    emit fontPathChanged();
}

void KyHeaderFooterSetModel::setFontSize(int fontSize)
{
    m_fontSize = fontSize;
    emit fontSizeChanged();
}

void KyHeaderFooterSetModel::setFontColor(const QString &fontColor)
{
    m_fontColor = fontColor;
    emit fontColorChanged();
}

void KyHeaderFooterSetModel::setUnderline(bool underline)
{
    m_underline = underline;
    emit underlineChanged();
}

void KyHeaderFooterSetModel::setLeftMargin(float leftMargin)
{
    m_leftMargin = leftMargin;
    emit leftMarginChanged();
}

void KyHeaderFooterSetModel::setRightMargin(float rightMargin)
{
    m_rightMargin = rightMargin;
    emit rightMarginChanged();
}

void KyHeaderFooterSetModel::setTopMargin(float topMargin)
{
    m_topMargin = topMargin;
    emit topMarginChanged();
}

void KyHeaderFooterSetModel::setBottomMargin(float bottomMargin)
{
    m_bottomMargin = bottomMargin;
    emit bottomMarginChanged();
}

void KyHeaderFooterSetModel::setLeftHeaderText(const QString &leftHeaderText)
{
    m_leftHeaderText = leftHeaderText;
    emit leftHeaderTextChanged();
}

void KyHeaderFooterSetModel::setCenterHeaderText(const QString &centerHeaderText)
{
    m_centerHeaderText = centerHeaderText;
    emit centerHeaderTextChanged();
}

void KyHeaderFooterSetModel::setRightHeaderText(const QString &rightHeaderText)
{
    m_rightHeaderText = rightHeaderText;
    emit rightHeaderTextChanged();
}

void KyHeaderFooterSetModel::setLeftFooterText(const QString &leftFooterText)
{
    m_leftFooterText = leftFooterText;
    emit leftFooterTextChanged();
}

void KyHeaderFooterSetModel::setCenterFooterText(const QString &centerFooterText)
{
    m_centerFooterText = centerFooterText;
    emit centerFooterTextChanged();
}

void KyHeaderFooterSetModel::setRightFooterText(const QString &rightFooterText)
{
    m_rightFooterText = rightFooterText;
    emit rightFooterTextChanged();
}

void KyHeaderFooterSetModel::setPageNumberFormat(const QString &pageNumberFormat)
{
    m_pageNumberFormat = pageNumberFormat;
    emit pageNumberFormatChanged();
}

void KyHeaderFooterSetModel::setStartPage(int startPage)
{
    m_startPage = startPage;
    emit startPageChanged();
}

void KyHeaderFooterSetModel::setDateFormat(const QString &dateFormat)
{
    m_dateFormat = dateFormat;
    emit dateFormatChanged();
}

// The two page numbers are set one at a time, so a handler can see a mixed pair: going from 1 and
// 10 to 20 and 30, firstPageChanged arrives while secondPage is still 10.
void KyHeaderFooterSetModel::setFirstPage(int firstPage)
{
    m_firstPage = firstPage;
    emit firstPageChanged();
}

void KyHeaderFooterSetModel::setSecondPage(int secondPage)
{
    m_secondPage = secondPage;
    emit secondPageChanged();
}

// Kept as given, with no range check, so code that switches on it needs a branch for values it
// doesn't know.
void KyHeaderFooterSetModel::setPageRangeType(int pageRangeType)
{
    m_pageRangeType = pageRangeType;
    emit pageRangeTypeChanged();
}

void KyHeaderFooterSetModel::setApplicableType(int applicableType)
{
    m_applicableType = applicableType;
    emit applicableTypeChanged();
}
