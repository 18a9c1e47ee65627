/*
 * Stores a watermark's settings and tells listeners when one changes. Every setter takes the same
 * path: compare with the stored value, return if equal, store, then emit. Copying goes around the
 * setters: deepCopy() uses the copy constructor, which uses the assignment operator, so the list
 * of fields there decides what a copy holds.
 */
#include "kywatermarkmodel.h"

KyWaterMarkModel::KyWaterMarkModel(QObject *parent)
    : QObject(parent)
{
}

// A QObject cannot be copied, so the base is built afresh and takes over the source's parent
// alone. Signal connections and the object name stay with the source.
KyWaterMarkModel::KyWaterMarkModel(const KyWaterMarkModel &other)
    : QObject(other.parent())
{
    *this = other;
}

// A setting added to the class must be added here as well, or copies keep its default and a
// restore misses it. The target's parent and connections are left alone.
KyWaterMarkModel &KyWaterMarkModel::operator=(const KyWaterMarkModel &other)
{
    m_textContent = other.m_textContent;
    m_fontSize = other.m_fontSize;
    m_fontColor = other.m_fontColor;
    m_fontName = other.m_fontName;
    m_fontPath = other.m_fontPath;
    m_imagePath = other.m_imagePath;
    m_rotationAngle = other.m_rotationAngle;
    m_opacity = other.m_opacity;
    m_position = other.m_position;
    m_mode = other.m_mode;
    m_textOrPic = other.m_textOrPic;
    m_xMargin = other.m_xMargin;
    m_yMargin = other.m_yMargin;
    m_textWidth = other.m_textWidth;
    m_fontH = other.m_fontH;
    m_baseOffline = other.m_baseOffline;
    m_scale = other.m_scale;
    return *this;
}

KyWaterMarkModel::~KyWaterMarkModel() = default;

KyWaterMarkModel *KyWaterMarkModel::deepCopy() const
{
    // The parent, if there is one, deletes the copy along with its other children; without a
    // parent the caller has to.
    return new KyWaterMarkModel(*this);
}

void KyWaterMarkModel::setTextContent(const QString &textContent)
{
    // Stopping on an equal value keeps two properties bound to each other from signalling back and
    // forth without end.
    if (m_textContent == textContent)
        return;
    m_textContent = textContent;
    emit textContentChanged();
}

void KyWaterMarkModel::setFontSize(int fontSize)
{
    if (m_fontSize == fontSize)
        return;
    m_fontSize = fontSize;
    emit fontSizeChanged();
}

void KyWaterMarkModel::setFontColor(const QString &fontColor)
{
    // Colours are compared as text, so going from "#ff0000" to "#FF0000" counts as a change.
    if (m_fontColor == fontColor)
        return;
    m_fontColor = fontColor;
    emit fontColorChanged();
}

void KyWaterMarkModel::setFontName(const QString &fontName)
{
    if (m_fontName == fontName)
        return;
    m_fontName = fontName;
    emit fontNameChanged();
}

void KyWaterMarkModel::setFontPath(const QString &fontPath)
{
    // Path and name are independent: setting one leaves the other as it was.
    if (m_fontPath == fontPath)
        return;
    m_fontPath = fontPath;
    emit fontPathChanged();
}

void KyWaterMarkModel::setImagePath(const QString &imagePath)
{
    if (m_imagePath == imagePath)
        return;
    m_imagePath = imagePath;
    emit imagePathChanged();
}

void KyWaterMarkModel::setRotationAngle(int rotationAngle)
{
    if (m_rotationAngle == rotationAngle)
        return;
    m_rotationAngle = rotationAngle;
    emit rotationAngleChanged();
}

void KyWaterMarkModel::setOpacity(int opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    emit opacityChanged();
}

void KyWaterMarkModel::setPosition(int position)
{
    if (m_position == position)
        return;
    m_position = position;
    emit positionChanged();
}

void KyWaterMarkModel::setMode(int mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void KyWaterMarkModel::setTextOrPic(int textOrPic)
{
    if (m_textOrPic == textOrPic)
        return;
    m_textOrPic = textOrPic;
    emit textOrPicChanged();
}

void KyWaterMarkModel::setXMargin(int xMargin)
{
    if (m_xMargin == xMargin)
        return;
    m_xMargin = xMargin;
    emit xMarginChanged();
}

void KyWaterMarkModel::setYMargin(int yMargin)
{
    if (m_yMargin == yMargin)
        return;
    m_yMargin = yMargin;
    emit yMarginChanged();
}

void KyWaterMarkModel::setTextWidth(float textWidth)
{
    // The comparison is exact, so a recomputed width that differs only in its last bit still
    // emits.
    if (m_textWidth == textWidth)
        return;
    m_textWidth = textWidth;
    emit textWidthChanged();
}

void KyWaterMarkModel::setFontH(float fontH)
{
    if (m_fontH == fontH)
        return;
    m_fontH = fontH;
    emit fontHChanged();
}

void KyWaterMarkModel::setBaseOffline(float baseOffline)
{
    if (m_baseOffline == baseOffline)
        return;
    m_baseOffline = baseOffline;
    emit baseOfflineChanged();
}

void KyWaterMarkModel::setScale(int scale)
{
    if (m_scale == scale)
        return;
    m_scale = scale;
    emit scaleChanged();
}
