#ifndef PDFIMAGEITEM_H
#define PDFIMAGEITEM_H

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include "kydocument.h"
#include "kyviewstate.h"

// The QML item that shows one page of a document. It never renders itself: it
// draws the page's images from the document's disk cache at the current scale
// (the visible part in tiles for large pages and the reader view, whole pages
// for thumbnails) and posts a job to the render worker for what is missing. On
// top it shows the current search hit, the selected text and the highlights;
// text selection with the mouse lives here too.
//
// The page's pictures go to the scene graph as textures of their own: the item
// keeps no pixmap of its whole size, and a repaint that shows the same pictures
// uploads nothing.
//
// Threads: GUI thread, except composeFrame() and updatePaintNode(), which run
// while the GUI thread is blocked in the scene graph's synchronisation.
class PdfImageItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged FINAL)
    Q_PROPERTY(KyDocument *document READ document WRITE setDocument NOTIFY documentChanged FINAL)
    // The zoom and the tool of the window the item is shown in; without one
    // (a thumbnail) the document's own.
    Q_PROPERTY(KyViewState *viewState READ viewState WRITE setViewState NOTIFY viewStateChanged FINAL)
    Q_PROPERTY(int pageNumber READ pageNumber WRITE setPageNumber NOTIFY pageNumberChanged FINAL)
    Q_PROPERTY(bool isThumb READ isThumb WRITE setIsThumb NOTIFY isThumbChanged FINAL)
    Q_PROPERTY(bool isVisible READ isVisible WRITE setIsVisible NOTIFY isVisibleChanged FINAL)
    Q_PROPERTY(bool useTile READ useTile WRITE setUseTile NOTIFY useTileChanged FINAL)
    Q_PROPERTY(bool isSelectText READ isSelectText NOTIFY isSelecttingChanged FINAL)
    Q_PROPERTY(bool onScaling READ onScaling WRITE setOnScaling NOTIFY onScalingChanged FINAL)
    Q_PROPERTY(bool isScrolling READ isScrolling WRITE setIsScrolling NOTIFY isScrollingChanged FINAL)

public:
    explicit PdfImageItem(QQuickItem *parent = nullptr);
    ~PdfImageItem() override;

    KyDocument *document() const { return m_document; }
    void setDocument(KyDocument *document);
    KyViewState *viewState() const { return m_viewState; }
    void setViewState(KyViewState *viewState);
    // The zoom the item is drawn at, and the tool its selection serves.
    float renderScale() const;
    KySignType::ReaderState readerType() const;
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int pageNumber);
    bool isThumb() const { return m_isThumb; }
    void setIsThumb(bool isThumb) { m_isThumb = isThumb; }
    bool isVisible() const { return m_isVisible; }
    void setIsVisible(bool isVisible) { m_isVisible = isVisible; }
    bool useTile() const { return m_useTile; }
    void setUseTile(bool useTile);
    bool isSelectText() const { return m_isSelectText; }
    bool onScaling() const { return m_onScaling; }
    void setOnScaling(bool onScaling);
    bool isScrolling() const { return m_isScrolling; }
    void setIsScrolling(bool isScrolling);
    // The colour under the page's pictures, transparent for none.
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);

    // The tile last taken from the worker and where it belongs, in item units.
    QImage renderedImage() const { return m_renderedImage; }
    QRectF renderedRect() const { return m_renderedRect; }

    Q_INVOKABLE void clearImageCache() {}
    Q_INVOKABLE void mupdate() { update(); }
    // Whether the point lies on a character; with isPressed it starts or extends
    // a drag selection, without it ends the drag.
    Q_INVOKABLE bool isMouseOverSelectableText(float mouseX, float mouseY, bool isPressed);
    // Selects the word under the point.
    Q_INVOKABLE void doubleClickText(float mouseX, float mouseY);
    // Drops the selection of this item's page.
    Q_INVOKABLE void clearSelectedText();
    // Whether the last frame said the page cannot be shown; its message stands
    // in the part of the page in view, so the view repaints it as it scrolls.
    Q_INVOKABLE bool showsFailure() const { return m_showsFailure; }

    // What one frame shows, bottom to top, in item units.
    struct Picture
    {
        QImage image;
        QRectF target;
        // The image has the target's size in device pixels (give or take the
        // pixel that rounding the rendered size may cost): it is shown pixel
        // for pixel, since resampling, even by one pixel, would smear the text
        // across two pixels. Only an image of another scale, a placeholder, is
        // stretched.
        bool exact = false;
    };
    struct Mark
    {
        QRectF rect;
        QColor color;
    };
    struct Frame
    {
        QRectF area; // the item's own
        QColor fill;
        QList<Picture> pictures; // highlights already multiplied in
        bool failure = false; // the page cannot be drawn: a grey card with a message
        QImage failureText;
        QRectF failureTextRect;
        QList<Mark> marks; // the search hit and the selected text, blended over
    };
    // Decides what the item shows now, reading the document's disk cache and
    // posting jobs for what is missing. Never waits for the engine lock.
    Frame composeFrame();

    // The zoom key of whole-page images: the scale rounded to tenths, halves away from zero.
    static float keyScale(float renderScale);
    // Whether the last tile still serves a new one: the new tile lies inside the
    // old grown by 10 units, starts within 20 units of it, at a scale within 0.01.
    static bool tileIsFresh(const QRectF &renderedRect, float renderedScale, const QRectF &tile, float scale);
    // Whether a drag rectangle selects a character of the given view box: whole
    // middle lines, the first line from the start point, the last line up to the
    // end point, and within one line what the rectangle meets.
    static bool selectsCharacter(const QRectF &selection, const QRectF &box);

public slots:
    void renderPage() { update(); }
    void pageLoaded(int page, double zoom, const QImage &image);
    void onImageRendered(KyDocument *document, bool isThumb, int page, int width, int height, int pdfX, int pdfY,
                         float scale, const QImage &image, quint64 generation);

signals:
    void fillColorChanged();
    void documentChanged();
    void viewStateChanged();
    void pageNumberChanged();
    void isThumbChanged();
    void isVisibleChanged();
    void useTileChanged();
    void isSelecttingChanged(bool isSelect);
    void onScalingChanged();
    void isScrollingChanged();
    // A drawing of the page (or its failure) has arrived; the next frame shows it.
    void pageArrived();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    // An item out of sight (its tab hidden) lets its pixels go, see the source.
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    struct Highlight
    {
        QRectF rect;
        QColor color;
        bool hasNote;
    };
    void showWholePage(Frame &frame);
    void showVisibleTile(Frame &frame);
    void showWholePageWhileScaling(Frame &frame);
    // Whether a result is the whole page drawn to stand in for tiles.
    bool isStandIn(int pdfX, int pdfY, int width, int height, float scale) const;
    void addPicture(Frame &frame, const QRect &target, const QImage &image) const;
    void addOverlays(Frame &frame);
    QList<Highlight> highlights() const;
    // The picture with the highlights multiplied into it, as they were painted
    // over the page; kept while the picture and the highlights stay the same.
    QImage withHighlights(const Picture &picture, const QList<Highlight> &highlights);
    void addFailure(Frame &frame);
    // The part of the item inside the reader's page list (the outermost
    // flickable) or else the window, in item units; empty when out of view.
    QRectF visibleArea() const;
    // Loads a cache file for painting; a file that fails to decode is removed,
    // so that it is rendered again. Null when missing or damaged. The last files
    // read are kept decoded until the document's cache is cleared, so that
    // repaints (every frame of a scroll) do not decode them again.
    QImage loadCacheFile(const QString &path) const;
    void postJob(float scale, bool isThumb, const QRectF &region, const QSizeF &viewSize);
    // Asks the worker, once per page shown, for the text of a page that has
    // none (the document keeps the text of recent pages only).
    void requestPageText();
    void disconnectDocument();
    void storeSelectedText(const QString &text);

    QPointer<KyDocument> m_document; // a document deleted first leaves the item blank
    QPointer<KyViewState> m_viewState;
    int m_pageNumber = -1;
    QImage m_renderedImage;
    QRectF m_renderedRect;
    bool m_isThumb = false;
    bool m_isVisible = true;
    bool m_useTile = false;
    bool m_onScaling = false;
    bool m_isScrolling = false;
    float m_renderedScale = -1.0f;
    // The document's page-cache generation the rendering was drawn in: one
    // drawn before the document changed (a save that read the file again, a
    // page operation) shows the page as it was, and stands in only until the
    // page as it is arrives.
    quint64 m_renderedGeneration = 0;
    QPointF m_selectionAnchor;
    bool m_isSelectText = false;
    // Where the button went down, while it is down.
    QPointF m_pressPoint;
    bool m_buttonDown = false;
    QString m_lastCachePath;
    // The page whose text was last asked for, -1 for none, and the page's
    // text-drop serial then: text let go after the request is asked for again.
    int m_textRequestedFor = -1;
    quint64 m_textRequestDropSerial = 0;

    struct DecodedFile
    {
        QString path;
        quint64 generation = 0;
        QImage image;
    };
    // The page's picture and its stretched placeholder, most recent first.
    mutable DecodedFile m_decoded[2];

    // Bounded work for pages that cannot be drawn. A request whose rendering
    // failed is not posted again until the page, the scale, the area or the
    // document's cache changes; meanwhile the item says the page cannot be shown.
    struct FailedRender
    {
        bool isThumb;
        int x, y, width, height;
        float scale;
        quint64 generation;
        bool operator==(const FailedRender &other) const;
    };
    FailedRender renderRequest(bool isThumb, int x, int y, int width, int height, float scale) const;
    bool renderFailedBefore(const FailedRender &request);
    void rememberFailedRender(const FailedRender &request);
    QList<FailedRender> m_failedRenders;
    // The renderings this item asked for lately. Another window's item of the
    // same page may draw it at another zoom: a result is taken when this item
    // asked for it or it is drawn at this item's zoom, or the two items would
    // take each other's pictures and ask again, and again, for ever.
    QList<FailedRender> m_asked;
    bool askedFor(const FailedRender &request) const;
    bool atOwnScale(float scale) const;
    bool m_showsFailure = false;

    QColor m_fillColor = Qt::transparent;
    qreal devicePixelRatio() const;
    struct Baked
    {
        qint64 source = 0;
        size_t highlights = 0;
        QImage image;
    };
    Baked m_baked[2];
    QImage m_failureText;
    QRectF m_failureTextRect;
};

#endif
