/*
 * Declares the watermark settings as Qt properties, so that QML and C++ can bind to the same
 * object. Each property joins a getter, a setter and a change signal around one private field, and
 * the field's initializer gives the value a new model starts with. Copies are made through the
 * copy constructor, the assignment operator or deepCopy(), which all carry the same set of fields.
 */
#ifndef KYWATERMARKMODEL_H
#define KYWATERMARKMODEL_H

#include <QObject>
#include <QString>

// The settings of one watermark: text or picture, look, placement and tiling.
// A document keeps the one being edited and a deep copy of the one applied
// before, which restores the settings when a window is cancelled. Setters emit
// only on a change.
class KyWaterMarkModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString textContent READ textContent WRITE setTextContent NOTIFY textContentChanged FINAL)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged FINAL)
    Q_PROPERTY(QString fontColor READ fontColor WRITE setFontColor NOTIFY fontColorChanged FINAL)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName NOTIFY fontNameChanged FINAL)
    Q_PROPERTY(QString fontPath READ fontPath WRITE setFontPath NOTIFY fontPathChanged FINAL)
    Q_PROPERTY(QString imagePath READ imagePath WRITE setImagePath NOTIFY imagePathChanged FINAL)
    Q_PROPERTY(int rotationAngle READ rotationAngle WRITE setRotationAngle NOTIFY rotationAngleChanged FINAL)
    Q_PROPERTY(int opacity READ opacity WRITE setOpacity NOTIFY opacityChanged FINAL)
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged FINAL)
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY modeChanged FINAL)
    Q_PROPERTY(int textOrPic READ textOrPic WRITE setTextOrPic NOTIFY textOrPicChanged FINAL)
    Q_PROPERTY(int xMargin READ xMargin WRITE setXMargin NOTIFY xMarginChanged FINAL)
    Q_PROPERTY(int yMargin READ yMargin WRITE setYMargin NOTIFY yMarginChanged FINAL)
    Q_PROPERTY(float textWidth READ textWidth WRITE setTextWidth NOTIFY textWidthChanged FINAL)
    Q_PROPERTY(float fontH READ fontH WRITE setFontH NOTIFY fontHChanged FINAL)
    Q_PROPERTY(float baseOffline READ baseOffline WRITE setBaseOffline NOTIFY baseOfflineChanged FINAL)
    Q_PROPERTY(int scale READ scale WRITE setScale NOTIFY scaleChanged FINAL)

public:
    // The position property is a plain int, so these numbers are what it holds, and setPosition()
    // does not check that a value is one of them.
    enum Position { AbovePage = 0, BelowPage = 1 };
    // Registers the enum with Qt's meta-object system, which lets QML and debug output use its
    // names once the type is known there.
    Q_ENUM(Position)
    enum Mode { NoTiling = 0, Tiling = 1 };
    // Tiling and BelowPage are both 1, and since both properties are ints the compiler does not
    // notice when the two enums are mixed up.
    Q_ENUM(Mode)

    explicit KyWaterMarkModel(QObject *parent = nullptr);
    // A copy of every setting, with the source's parent.
    KyWaterMarkModel(const KyWaterMarkModel &other);
    // Copies every setting in place, without change signals.
    KyWaterMarkModel &operator=(const KyWaterMarkModel &other);
    ~KyWaterMarkModel() override;

    // A new model with the same settings and the same parent.
    Q_INVOKABLE KyWaterMarkModel *deepCopy() const;

    // The getters return by value; for strings that is cheap, as QString shares its data until one
    // side is modified.
    QString textContent() const { return m_textContent; }
    int fontSize() const { return m_fontSize; }
    QString fontColor() const { return m_fontColor; }
    QString fontName() const { return m_fontName; }
    QString fontPath() const { return m_fontPath; }
    QString imagePath() const { return m_imagePath; }
    int rotationAngle() const { return m_rotationAngle; }
    int opacity() const { return m_opacity; }
    int position() const { return m_position; }
    int mode() const { return m_mode; }
    int textOrPic() const { return m_textOrPic; }
    int xMargin() const { return m_xMargin; }
    int yMargin() const { return m_yMargin; }
    float textWidth() const { return m_textWidth; }
    float fontH() const { return m_fontH; }
    float baseOffline() const { return m_baseOffline; }
    int scale() const { return m_scale; }

    // The setters are ordinary methods, neither slots nor invokables, so QML reaches them by
    // assigning to the property.
    void setTextContent(const QString &textContent);
    void setFontSize(int fontSize);
    void setFontColor(const QString &fontColor);
    void setFontName(const QString &fontName);
    void setFontPath(const QString &fontPath);
    void setImagePath(const QString &imagePath);
    void setRotationAngle(int rotationAngle);
    void setOpacity(int opacity);
    void setPosition(int position);
    void setMode(int mode);
    void setTextOrPic(int textOrPic);
    void setXMargin(int xMargin);
    void setYMargin(int yMargin);
    void setTextWidth(float textWidth);
    void setFontH(float fontH);
    void setBaseOffline(float baseOffline);
    void setScale(int scale);

signals:
    // The signals carry no value. A receiver calls the getter, which already returns the new value
    // because the setters store before they emit.
    void textContentChanged();
    void fontSizeChanged();
    void fontColorChanged();
    void fontNameChanged();
    void fontPathChanged();
    void imagePathChanged();
    void rotationAngleChanged();
    void opacityChanged();
    void positionChanged();
    void modeChanged();
    void textOrPicChanged();
    void xMarginChanged();
    void yMarginChanged();
    void textWidthChanged();
    void fontHChanged();
    void baseOfflineChanged();
    void scaleChanged();

private:
    // The initializers below also run when a model is copied, before the assignment replaces them
    // with the source's values.
    QString m_textContent;
    // Setting a default again is silent: setFontSize(12) on a new model emits nothing.
    int m_fontSize = 12;
    QString m_fontColor = QStringLiteral("#000000");
    QString m_fontName = QStringLiteral("STSong");
    // Both paths start out empty and are filled by their own setters only; the default font name
    // above does not bring a font path with it.
    QString m_fontPath;
    QString m_imagePath;
    int m_rotationAngle = 0;
    int m_opacity = 100;
    int m_position = AbovePage;
    // A new model tiles, so code that wants a single mark has to set NoTiling itself.
    int m_mode = Tiling;
    // Unlike position and mode, this choice has no enum; its number is passed on as it is.
    int m_textOrPic = 1;
    int m_xMargin = 30;
    int m_yMargin = 60;
    float m_textWidth = 0.5f;
    float m_fontH = 0.5f;
    float m_baseOffline = 0.5f;
    int m_scale = 100;
};

#endif
