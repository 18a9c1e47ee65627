/*
 * Holds one pending edit as a QObject, so that QML can bind to its values while the save writers
 * read them through the getters. One set of fields serves several kinds of object, and signType
 * decides which of them count and how they are read. What a save does follows from three values:
 * with annotNum below 1 the object is written as new unless hasDelete is set; otherwise it is
 * deleted, updated or left alone according to hasDelete and hasEdit.
 */
#ifndef KYSIGNDATA_H
#define KYSIGNDATA_H

#include "kysigntype.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantList>

// Named only as a pointer below, so users of this header don't have to include Qt Quick's text
// document header.
class QQuickTextDocument;

// One pending edit object on a page: text box, picture or signature image,
// annotation, reply or crop box. Rectangles, points and paths are in page points
// with the origin at the top-left corner of the page as displayed, y downwards.
// Setters emit only on a change; the setters of what the save writes back also
// mark a loaded annotation as edited (hasEdit).
class KySignData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(KySignType::Type signType READ signType WRITE setSignType NOTIFY signTypeChanged FINAL)
    Q_PROPERTY(QRectF rectInPDF READ rectInPDF WRITE setRectInPDF NOTIFY rectInPDFChanged FINAL)
    Q_PROPERTY(QSizeF pageSize READ pageSize WRITE setPageSize NOTIFY pageSizeChanged FINAL)
    Q_PROPERTY(int pageNumber READ pageNumber WRITE setPageNumber NOTIFY pageNumberChanged FINAL)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(float fontSizeInPDF READ fontSizeInPDF WRITE setFontSizeInPDF NOTIFY fontSizeInPDFChanged FINAL)
    Q_PROPERTY(bool isNew READ isNew WRITE setIsNew NOTIFY isNewChanged FINAL)
    Q_PROPERTY(bool isSelect READ isSelect WRITE setIsSelect NOTIFY isSelectChanged FINAL)
    Q_PROPERTY(QString textColor READ textColor WRITE setTextColor NOTIFY textColorChanged FINAL)
    Q_PROPERTY(QString customFontPath READ customFontPath WRITE setCustomFontPath NOTIFY customFontPathChanged FINAL)
    Q_PROPERTY(QUrl picUrl READ picUrl WRITE setPicUrl NOTIFY picUrlChanged FINAL)
    Q_PROPERTY(float whScale READ whScale WRITE setWhScale NOTIFY whScaleChanged FINAL)
    Q_PROPERTY(QString fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged FINAL)
    Q_PROPERTY(QString borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged FINAL)
    Q_PROPERTY(float alpha READ alpha WRITE setAlpha NOTIFY alphaChanged FINAL)
    Q_PROPERTY(int thickness READ thickness WRITE setThickness NOTIFY thicknessChanged FINAL)
    Q_PROPERTY(int annotNum READ annotNum WRITE setAnnotNum NOTIFY annotNumChanged FINAL)
    Q_PROPERTY(qlonglong tmpAnnotNum READ tmpAnnotNum WRITE setTmpAnnotNum NOTIFY tmpAnnotNumChanged FINAL)
    Q_PROPERTY(bool hasEdit READ hasEdit WRITE setHasEdit NOTIFY hasEditChanged FINAL)
    Q_PROPERTY(bool hasDelete READ hasDelete WRITE setHasDelete NOTIFY hasDeleteChanged FINAL)
    Q_PROPERTY(QString author READ author WRITE setAuthor NOTIFY authorChanged FINAL)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName NOTIFY fontNameChanged FINAL)
    Q_PROPERTY(int align READ align WRITE setAlign NOTIFY alignChanged FINAL)
    Q_PROPERTY(QPointF startP READ startP WRITE setStartP NOTIFY startPChanged FINAL)
    Q_PROPERTY(QPointF endP READ endP WRITE setEndP NOTIFY endPChanged FINAL)
    Q_PROPERTY(QString editTime READ editTime WRITE setEditTime NOTIFY editTimeChanged FINAL)
    Q_PROPERTY(QVariantList drawPaths READ drawPaths WRITE setDrawPaths NOTIFY drawPathsChanged FINAL)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY boldChanged FINAL)
    Q_PROPERTY(bool italic READ italic WRITE setItalic NOTIFY italicChanged FINAL)
    Q_PROPERTY(bool underline READ underline WRITE setUnderline NOTIFY underlineChanged FINAL)
    Q_PROPERTY(int degree READ degree WRITE setDegree NOTIFY degreeChanged FINAL)
    Q_PROPERTY(int lineType READ lineType WRITE setLineType NOTIFY lineTypeChanged FINAL)
    Q_PROPERTY(QVariantList highlightRects READ highlightRects WRITE setHighlightRects NOTIFY highlightRectsChanged FINAL)
    Q_PROPERTY(bool isMultiline READ isMultiline WRITE setIsMultiline NOTIFY isMultilineChanged FINAL)
    Q_PROPERTY(QString styleName READ styleName WRITE setStyleName RESET resetStyleName NOTIFY styleNameChanged FINAL)

public:
    // A fresh object is a text box with no object number and no page, so the type and the page
    // have to be set before it can stand for anything else.
    explicit KySignData(QObject *parent = nullptr);
    ~KySignData() override;

    // Scales a rectangle from the frame inSize to the frame toSize, each axis by
    // its own factor (view pixels to page points and back).
    Q_INVOKABLE QRectF convertRect(const QRectF &rect, const QSizeF &inSize, const QSizeF &toSize) const;
    // Records how the text view laid out its lines, in page points relative to
    // the box's top-left corner; the save writes text boxes line by line from it.
    Q_INVOKABLE void updateLineCoordinates(QQuickTextDocument *document, const QSizeF &fSize);
    // One map per laid-out line: "text", "x", "y", "width", "height", "descent".
    QVariantList lineCoordinates() const { return m_lineCoordinates; }

    KySignType::Type signType() const { return m_signType; }
    // For a text box this is the unturned box; the save turns it about its centre by degree.
    QRectF rectInPDF() const { return m_rectInPDF; }
    // The save keeps text boxes and new free texts inside this size, so it has to be set before
    // they are prepared or written.
    QSizeF pageSize() const { return m_pageSize; }
    // Counted from 0, as the engine calls take it; describe adds 1 to a page for the user.
    int pageNumber() const { return m_pageNumber; }
    // The words of a text box. Annotations and replies keep theirs in content, and the writers
    // don't mix the two.
    QString text() const { return m_text; }
    float fontSizeInPDF() const { return m_fontSizeInPDF; }
    bool isNew() const { return m_isNew; }
    bool isSelect() const { return m_isSelect; }
    QString textColor() const { return m_textColor; }
    QString customFontPath() const { return m_customFontPath; }
    QUrl picUrl() const { return m_picUrl; }
    float whScale() const { return m_whScale; }
    // The meaning depends on the type. For rectangles and circles it is the interior, and empty
    // means none; for lines, drawings and highlights it is the colour of the mark itself. Outlines
    // of rectangles and circles come from borderColor.
    QString fillColor() const { return m_fillColor; }
    QString borderColor() const { return m_borderColor; }
    float alpha() const { return m_alpha; }
    int thickness() const { return m_thickness; }
    // The object number in the PDF, or 0 while the object isn't in the file. It selects between
    // writing anew and updating in place.
    int annotNum() const { return m_annotNum; }
    qlonglong tmpAnnotNum() const { return m_tmpAnnotNum; }
    // Matters to the writers only for objects that have a number; the others are written whether
    // or not it is set.
    bool hasEdit() const { return m_hasEdit; }
    // A saved annotation is removed from the document by the save. An object without a number is
    // just passed over, since the document holds nothing to remove.
    bool hasDelete() const { return m_hasDelete; }
    QString author() const { return m_author; }
    QString content() const { return m_content; }
    QString fontName() const { return m_fontName; }
    int align() const { return m_align; }
    // Both line ends are offsets from the top-left corner of rectInPDF, so moving the rectangle
    // moves the line without touching them.
    QPointF startP() const { return m_startP; }
    QPointF endP() const { return m_endP; }
    QString editTime() const { return m_editTime; }
    // A list of strokes, each a list of points given as QPointF or as a map with x and y. The
    // points are fractions of rectInPDF, so (0.5, 0.5) is its middle, and the strokes scale with
    // the rectangle.
    QVariantList drawPaths() const { return m_drawPaths; }
    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }
    bool underline() const { return m_underline; }
    // Whole degrees. The text box writer gets the value as it stands and the picture writer gets
    // it negated, so a change of sign here affects both.
    int degree() const { return m_degree; }
    int lineType() const { return m_lineType; }
    // Rectangles in page points, not relative to rectInPDF, each a QRectF or a map with x, y,
    // width and height. They are written when a highlight is new.
    QVariantList highlightRects() const { return m_highlightRects; }
    bool isMultiline() const { return m_isMultiline; }
    QString styleName() const { return m_styleName; }

    void setSignType(KySignType::Type signType);
    void setRectInPDF(const QRectF &rectInPDF);
    void setPageSize(const QSizeF &pageSize);
    void setPageNumber(int pageNumber);
    void setText(const QString &text);
    void setFontSizeInPDF(float fontSizeInPDF);
    void setIsNew(bool isNew);
    void setIsSelect(bool isSelect);
    void setTextColor(const QString &textColor);
    void setCustomFontPath(const QString &customFontPath);
    void setPicUrl(const QUrl &picUrl);
    void setWhScale(float whScale);
    void setFillColor(const QString &fillColor);
    void setBorderColor(const QString &borderColor);
    void setAlpha(float alpha);
    void setThickness(int thickness);
    void setAnnotNum(int annotNum);
    void setTmpAnnotNum(qlonglong tmpAnnotNum);
    void setHasEdit(bool hasEdit);
    void setHasDelete(bool hasDelete);
    void setAuthor(const QString &author);
    void setContent(const QString &content);
    void setFontName(const QString &fontName);
    void setAlign(int align);
    void setStartP(const QPointF &startP);
    void setEndP(const QPointF &endP);
    void setEditTime(const QString &editTime);
    void setDrawPaths(const QVariantList &drawPaths);
    void setBold(bool bold);
    void setItalic(bool italic);
    void setUnderline(bool underline);
    void setDegree(int degree);
    void setLineType(int lineType);
    void setHighlightRects(const QVariantList &highlightRects);
    void setIsMultiline(bool isMultiline);
    void setStyleName(const QString &styleName);
    void resetStyleName();

signals:
    // Each signal goes out after its value is stored, so a handler that calls the getter reads the
    // new value.
    void signTypeChanged(KySignType::Type signType);
    void rectInPDFChanged(const QRectF &rectInPDF);
    void pageSizeChanged(const QSizeF &pageSize);
    void pageNumberChanged(int pageNumber);
    void textChanged(const QString &text);
    void fontSizeInPDFChanged(float fontSizeInPDF);
    void isNewChanged(bool isNew);
    void isSelectChanged(bool isSelect);
    void textColorChanged(const QString &textColor);
    void customFontPathChanged(const QString &customFontPath);
    void picUrlChanged(const QUrl &picUrl);
    void whScaleChanged(float whScale);
    void fillColorChanged(const QString &fillColor);
    void borderColorChanged(const QString &borderColor);
    void alphaChanged(float alpha);
    void thicknessChanged(int thickness);
    void annotNumChanged(int annotNum);
    void tmpAnnotNumChanged(qlonglong tmpAnnotNum);
    // Comes before the value's own signal in some setters, such as setBold, and after it in
    // others, such as setRectInPDF, so handlers must not rely on one order.
    void hasEditChanged(bool hasEdit);
    void hasDeleteChanged(bool hasDelete);
    void authorChanged(const QString &author);
    void contentChanged(const QString &content);
    void fontNameChanged(const QString &fontName);
    void alignChanged(int align);
    void startPChanged(const QPointF &startP);
    void endPChanged(const QPointF &endP);
    void editTimeChanged(const QString &editTime);
    void drawPathsChanged();
    void boldChanged(bool bold);
    void italicChanged(bool italic);
    void underlineChanged(bool underline);
    void degreeChanged(int degree);
    void lineTypeChanged();
    void highlightRectsChanged();
    void isMultilineChanged();
    void styleNameChanged();

private:
    // Marks a loaded annotation as changed, so the save rewrites it.
    void markEdited();

    KySignType::Type m_signType = KySignType::TextData;
    QRectF m_rectInPDF;
    // An impossible size that tells an object whose page was never set from one on a real page;
    // the page number starts at -1 likewise.
    QSizeF m_pageSize = {-1, -1};
    int m_pageNumber = -1;
    QString m_text;
    float m_fontSizeInPDF = 12.0f;
    bool m_isNew = false;
    bool m_isSelect = false;
    QString m_textColor;
    QString m_customFontPath;
    QUrl m_picUrl;
    float m_whScale = 1.0f;
    // Left empty, it means no interior for a rectangle or circle, but black for a line or drawing,
    // because the colour conversion turns empty text into 0.
    QString m_fillColor;
    QString m_borderColor;
    float m_alpha = 1.0f;
    int m_thickness = 1;
    int m_annotNum = 0;
    qlonglong m_tmpAnnotNum = 0;
    bool m_hasEdit = false;
    bool m_hasDelete = false;
    QString m_author;
    QString m_content;
    QString m_fontName;
    int m_align = 0;
    QPointF m_startP;
    QPointF m_endP;
    QString m_editTime;
    QVariantList m_drawPaths;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    int m_degree = 0;
    int m_lineType = 0;
    QVariantList m_highlightRects;
    bool m_isMultiline = false;
    QString m_styleName;
    // Has no property, signal or setter of its own. Empty means that no view laid the box out, and
    // the save then does so itself. Setters such as setText don't refresh it, so the view has to
    // record the lines again after a change.
    QVariantList m_lineCoordinates;
};

#endif
