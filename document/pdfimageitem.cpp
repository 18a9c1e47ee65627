#include "pdfimageitem.h"

#include "imagerenderworker.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "pdfimageitem_node.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcRender)

namespace {
// Whole-page images drawn while painting may be this large, in megabytes.
constexpr int kPaintReadLimitMb = 1000;
// The scale key of the whole page rendered at its size in points, stretched
// over the item while it zooms or scrolls.
constexpr float kPlaceholderScale = 1.2f;
// Pages larger than this, in points, always paint in tiles.
constexpr double kTilePageLimit = 2000.0;
// The margin rendered around the visible part of a page, in item units.
constexpr qreal kTileMargin = 100.0;

bool fuzzyEqualSize(qreal a, qreal b)
{
    if (a == 0 || b == 0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= qMin(std::abs(a), std::abs(b));
}

QRectF scaled(const QRectF &rect, qreal s)
{
    return QRectF(rect.x() * s, rect.y() * s, rect.width() * s, rect.height() * s);
}

} // namespace

PdfImageItem::PdfImageItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    if (ImageRenderWorker *worker = ImageRenderWorker::ensure())
        connect(worker, &ImageRenderWorker::imageRendered, this, &PdfImageItem::onImageRendered);
}

PdfImageItem::~PdfImageItem()
{
    if (ImageRenderWorker *worker = ImageRenderWorker::ensure())
        disconnect(worker, &ImageRenderWorker::imageRendered, this, &PdfImageItem::onImageRendered);
    disconnectDocument();
}

void PdfImageItem::disconnectDocument()
{
    if (!m_document)
        return;
    disconnect(m_document, &KyDocument::saveChanged, this, nullptr);
    disconnect(m_document, &KyDocument::searchCleared, this, nullptr);
    disconnect(m_document, &KyDocument::searchResultLocated, this, nullptr);
    disconnect(m_document, nullptr, this, nullptr);
}

void PdfImageItem::setDocument(KyDocument *document)
{
    if (m_document == document)
        return;
    disconnectDocument();
    m_document = document;
    emit documentChanged();
    if (!m_document)
        return;
    connect(m_document, &KyDocument::saveChanged, this, &PdfImageItem::renderPage);
    // A rendering kept for lack of a disk cache shows the page as it was.
    connect(m_document, &KyDocument::pagesRestamped, this, [this] {
        m_renderedImage = QImage();
        m_lastCachePath.clear();
        update();
    });
    connect(m_document, &KyDocument::searchCleared, this, [this] { update(); });
    connect(m_document, &KyDocument::searchResultLocated, this, [this] { update(); });
    // Highlights are painted here with the text; repaint when this page's objects change.
    connect(m_document, &KyDocument::signDataChanged, this, [this](int page) {
        if (page == m_pageNumber)
            update();
    });
    connect(m_document, &KyDocument::pageTextLoaded, this, [this](int page) {
        if (page == m_pageNumber)
            update();
    });
}

void PdfImageItem::setViewState(KyViewState *viewState)
{
    if (m_viewState == viewState)
        return;
    if (m_viewState)
        disconnect(m_viewState, nullptr, this, nullptr);
    m_viewState = viewState;
    if (viewState)
        connect(viewState, &KyViewState::renderScaleChanged, this, [this] { update(); });
    emit viewStateChanged();
    update();
}

float PdfImageItem::renderScale() const
{
    if (m_viewState)
        return m_viewState->renderScale();
    return m_document ? m_document->renderScale() : 1.0f;
}

KySignType::ReaderState PdfImageItem::readerType() const
{
    if (m_viewState)
        return m_viewState->readerType();
    return m_document ? m_document->readerType() : KySignType::Normal;
}

void PdfImageItem::setPageNumber(int pageNumber)
{
    if (m_pageNumber == pageNumber)
        return;
    m_pageNumber = pageNumber;
    m_failedRenders.clear();
    m_asked.clear();
    // The old page's pictures show nothing of the new one: an item the view
    // reuses for another page lets them go rather than hold megabytes.
    m_renderedImage = QImage();
    m_renderedRect = QRectF();
    m_renderedScale = -1.0f;
    for (DecodedFile &decoded : m_decoded)
        decoded = DecodedFile();
    for (Baked &baked : m_baked)
        baked = Baked();
    emit pageNumberChanged();
    update();
}

void PdfImageItem::setFillColor(const QColor &color)
{
    if (m_fillColor == color)
        return;
    m_fillColor = color;
    emit fillColorChanged();
    update();
}

qreal PdfImageItem::devicePixelRatio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

void PdfImageItem::setUseTile(bool useTile)
{
    if (m_useTile == useTile)
        return;
    m_useTile = useTile;
    emit useTileChanged();
}

void PdfImageItem::setOnScaling(bool onScaling)
{
    if (m_onScaling == onScaling)
        return;
    m_onScaling = onScaling;
    emit onScalingChanged();
}

void PdfImageItem::setIsScrolling(bool isScrolling)
{
    if (m_isScrolling == isScrolling)
        return;
    m_isScrolling = isScrolling;
    update();
    emit isScrollingChanged();
}

void PdfImageItem::pageLoaded(int, double, const QImage &)
{
    qCDebug(lcRender) << "pageLoaded()";
    update();
}

void PdfImageItem::onImageRendered(KyDocument *document, bool isThumb, int page, int width, int height, int pdfX,
                                   int pdfY, float scale, const QImage &image, quint64 generation)
{
    // Results of other documents, of the other kind of item, or of other pages are not ours.
    if (document != m_document || isThumb != m_isThumb || page != m_pageNumber)
        return;
    // Drawn before the pages changed (a stamp, a removal): it would bring the
    // old page back; the next paint asks for the page as it is now.
    if (generation != m_document->pageCacheGeneration()) {
        update();
        return;
    }
    const FailedRender request = renderRequest(isThumb, pdfX, pdfY, width, height, scale);
    if (!askedFor(request) && !atOwnScale(scale))
        return;
    m_asked.removeIf([&request](const FailedRender &asked) {
        return asked.x == request.x && asked.y == request.y && asked.width == request.width
            && asked.height == request.height && asked.scale == request.scale;
    });
    if (image.isNull())
        rememberFailedRender(request);
    // The whole page that stands in for tiles while the view moves is read
    // from the disk cache; it does not take the place of the last tile.
    if (m_useTile && isStandIn(pdfX, pdfY, width, height, scale) && !image.isNull()) {
        update();
        return;
    }
    // Kept in the scene graph's own format: its texture then shares the pixels
    // instead of holding a converted copy beside them.
    m_renderedImage = image.format() == QImage::Format_RGB888 ? image.convertToFormat(QImage::Format_RGB32) : image;
    m_renderedRect = QRectF(pdfX, pdfY, width, height);
    m_renderedScale = scale;
    m_renderedGeneration = generation;
    update();
    emit pageArrived();
}

void PdfImageItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!fuzzyEqualSize(newGeometry.width(), oldGeometry.width())
        || !fuzzyEqualSize(newGeometry.height(), oldGeometry.height()))
        update();
}

void PdfImageItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemVisibleHasChanged)
        return;
    // The scene graph keeps the nodes of hidden items, and with them their
    // textures: megabytes a page at a reading zoom, in every tab behind the
    // current one. An item out of sight has no contents, so its node and
    // textures go, and the decoded page files with them; shown again, it
    // paints from the disk cache.
    if (value.boolValue) {
        setFlag(ItemHasContents, true);
        update();
    } else if (flags() & ItemHasContents) {
        update();
        setFlag(ItemHasContents, false);
        for (DecodedFile &decoded : m_decoded)
            decoded = DecodedFile();
        for (Baked &baked : m_baked)
            baked = Baked();
    }
}

float PdfImageItem::keyScale(float renderScale)
{
    const float tenths = renderScale * 10.0f;
    return float(int(tenths + (tenths < 0 ? -0.5f : 0.5f))) / 10.0f;
}

bool PdfImageItem::tileIsFresh(const QRectF &renderedRect, float renderedScale, const QRectF &tile, float scale)
{
    return renderedRect.adjusted(-10, -10, 10, 10).contains(tile) && std::abs(scale - renderedScale) <= 0.01f
        && std::abs(renderedRect.x() - tile.x()) <= 20 && std::abs(renderedRect.y() - tile.y()) <= 20;
}

QImage PdfImageItem::loadCacheFile(const QString &path) const
{
    if (path.isEmpty() || !m_document)
        return QImage();
    const quint64 generation = m_document->pageCacheGeneration();
    for (DecodedFile &decoded : m_decoded) {
        if (decoded.path == path && decoded.generation == generation && !decoded.image.isNull()) {
            std::swap(decoded, m_decoded[0]);
            return m_decoded[0].image;
        }
    }
    if (!QFile::exists(path))
        return QImage();
    QImageReader::setAllocationLimit(kPaintReadLimitMb);
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcRender) << "cachedPixmap.isNull:" << path;
        QFile::remove(path);
        return image;
    }
    m_decoded[1] = std::move(m_decoded[0]);
    m_decoded[0] = DecodedFile {path, generation, image};
    return image;
}

void PdfImageItem::postJob(float scale, bool isThumb, const QRectF &region, const QSizeF &viewSize)
{
    if (!m_document)
        return;
    ImageRenderWorker::Job job;
    job.document = m_document;
    job.page = m_pageNumber;
    job.scale = scale;
    job.isThumb = isThumb;
    job.width = float(region.width());
    job.height = float(region.height());
    job.pdfX = float(region.x());
    job.pdfY = float(region.y());
    job.pdfWidth = float(viewSize.width());
    job.pdfHeight = float(viewSize.height());
    job.tileX = int(job.pdfX);
    job.tileY = int(job.pdfY);
    const FailedRender request = renderRequest(isThumb, job.tileX, job.tileY, int(job.width), int(job.height), scale);
    if (renderFailedBefore(request))
        return;
    constexpr int kAsked = 16;
    if (!m_asked.contains(request)) {
        m_asked.prepend(request);
        if (m_asked.size() > kAsked)
            m_asked.removeLast();
    }
    ImageRenderWorker::post(job);
}

void PdfImageItem::requestPageText()
{
    if (m_isThumb || !m_document)
        return;
    if (m_document->hasPageText(m_pageNumber)) {
        // Asked again should the document let it go later.
        m_textRequestedFor = -1;
        return;
    }
    // The answer to an earlier request may have come and gone again before
    // this item painted: then the request stands no more.
    const quint64 dropSerial = m_document->pageTextDropSerial(m_pageNumber);
    if (m_textRequestedFor == m_pageNumber && m_textRequestDropSerial == dropSerial)
        return;
    m_textRequestedFor = m_pageNumber;
    m_textRequestDropSerial = dropSerial;
    ImageRenderWorker::Job job;
    job.document = m_document;
    job.page = m_pageNumber;
    job.textOnly = true;
    ImageRenderWorker::post(job);
}

QSGNode *PdfImageItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<PdfPageNode *>(oldNode);
    if (!window())
        return node;
    if (!node)
        node = new PdfPageNode;
    node->show(window(), composeFrame(), devicePixelRatio());
    return node;
}

PdfImageItem::Frame PdfImageItem::composeFrame()
{
    Frame frame;
    frame.area = boundingRect();
    frame.fill = m_fillColor;
    if (!m_isVisible) {
        qCDebug(lcRender) << "不可见,禁止渲染";
        return frame;
    }
    if (int(width()) == 0 || int(height()) == 0) {
        qCDebug(lcRender) << "viewWidth == 0 || viewHeight == 0";
        return frame;
    }
    if (!m_document)
        return frame;
    // Read without the engine lock, which a render may hold for a while.
    if (m_pageNumber >= m_document->loadedPageCount()) {
        qCDebug(lcRender) << "页码越界:" << m_pageNumber;
        return frame;
    }
    if (m_pageNumber < 0) {
        qCDebug(lcRender) << "m_pageNumber < 0";
        return frame;
    }
    const QSizeF pageSize = m_document->getPageSize(m_pageNumber);
    // Large pages never render whole; the flag stays set without a signal.
    if (pageSize.width() > kTilePageLimit || pageSize.height() > kTilePageLimit)
        m_useTile = true;

    if (m_onScaling) {
        if (m_useTile) {
            showWholePageWhileScaling(frame);
            return frame;
        }
        const QImage last = loadCacheFile(m_lastCachePath);
        if (!last.isNull())
            addPicture(frame, boundingRect().toRect(), last);
        return frame;
    }
    m_showsFailure = false;
    if (m_useTile)
        showVisibleTile(frame);
    else
        showWholePage(frame);
    if (m_showsFailure)
        addFailure(frame);
    requestPageText();
    addOverlays(frame);
    return frame;
}

void PdfImageItem::addPicture(Frame &frame, const QRect &target, const QImage &image) const
{
    if (image.isNull() || target.isEmpty())
        return;
    const qreal ratio = devicePixelRatio();
    const bool exact = std::abs(image.width() - target.width() * ratio) <= 1
        && std::abs(image.height() - target.height() * ratio) <= 1;
    frame.pictures.append(Picture {image, QRectF(target), exact});
}

void PdfImageItem::showWholePage(Frame &frame)
{
    const float key = keyScale(renderScale());
    const QRect target = boundingRect().toRect();
    const QString path =
        m_document->getImageCachePath(m_pageNumber, key, m_isThumb, target.width(), target.height(), 0, 0);
    const QImage image = loadCacheFile(path);
    if (!image.isNull()) {
        addPicture(frame, target, image);
        m_lastCachePath = path;
        return;
    }
    // A result of this very request serves when the disk cache could not keep it.
    const bool resultFits = !m_renderedImage.isNull() && m_renderedRect == QRectF(0, 0, target.width(), target.height())
        && m_renderedScale == key && m_renderedGeneration == m_document->pageCacheGeneration();
    if (resultFits) {
        addPicture(frame, target, m_renderedImage);
        return;
    }
    if (!m_lastCachePath.isEmpty())
        addPicture(frame, target, loadCacheFile(m_lastCachePath));
    postJob(key, m_isThumb, QRectF(0, 0, target.width(), target.height()), QSizeF(target.width(), target.height()));
}

bool PdfImageItem::isStandIn(int pdfX, int pdfY, int width, int height, float scale) const
{
    if (!m_document || pdfX != 0 || pdfY != 0 || std::abs(scale - kPlaceholderScale) > 0.001f)
        return false;
    const QSizeF pageSize = m_document->getPageSize(m_pageNumber);
    return width == int(pageSize.width()) && height == int(pageSize.height());
}

void PdfImageItem::showWholePageWhileScaling(Frame &frame)
{
    const QSizeF pageSize = m_document->getPageSize(m_pageNumber);
    const int w = int(pageSize.width());
    const int h = int(pageSize.height());
    if (w <= 0 || h <= 0)
        return;
    const QString path = m_document->getImageCachePath(m_pageNumber, kPlaceholderScale, false, w, h, 0, 0);
    // Without a disk cache there is nothing to stretch, and no placeholder to render.
    if (path.isEmpty())
        return;
    const QImage image = loadCacheFile(path);
    if (!image.isNull()) {
        addPicture(frame, boundingRect().toRect(), image);
        return;
    }
    m_renderedImage = QImage();
    postJob(kPlaceholderScale, false, QRectF(0, 0, w, h), QSizeF(w, h));
}

void PdfImageItem::showVisibleTile(Frame &frame)
{
    const float s = renderScale();
    if (m_isScrolling) {
        // No new tile while the view moves: the stretched whole page, and over
        // it the last tile where it still belongs, so text that was sharp stays so.
        showWholePageWhileScaling(frame);
        if (!m_renderedImage.isNull() && std::abs(s - m_renderedScale) <= 0.01f
            && m_renderedGeneration == m_document->pageCacheGeneration())
            addPicture(frame, m_renderedRect.toRect(), m_renderedImage);
        return;
    }
    const QRectF local = visibleArea();
    if (local.width() <= 0 || local.height() <= 0) {
        qCDebug(lcRender) << "没有交集部分，直接返回，不渲染";
        return;
    }
    const QRectF tile =
        local.adjusted(-kTileMargin, -kTileMargin, kTileMargin, kTileMargin) & boundingRect();
    const QString path = m_document->getImageCachePath(m_pageNumber, s, m_isThumb, tile.width(), tile.height(),
                                                       tile.x(), tile.y());
    if (!m_renderedImage.isNull()) {
        // A tile of the page as it was shows until the tile of the page as
        // it is comes, which is asked for now.
        addPicture(frame, m_renderedRect.toRect(), m_renderedImage);
        const bool current = m_renderedGeneration == m_document->pageCacheGeneration();
        if (current && tileIsFresh(m_renderedRect, m_renderedScale, tile, s))
            return;
        if (current) {
            m_renderedImage = QImage();
            m_renderedRect = QRectF();
        }
    }
    if (!path.isEmpty() && QFile::exists(path)) {
        m_renderedImage = QImage();
        m_renderedRect = QRectF();
        addPicture(frame, tile.toRect(), loadCacheFile(path));
        return;
    }
    // The tile is what the reader waits for: it is asked for before the
    // whole page that stands in for it meanwhile.
    const QRect rounded = boundingRect().toRect();
    postJob(s, m_isThumb, tile, QSizeF(rounded.width(), rounded.height()));
    showWholePageWhileScaling(frame);
}

// The mark of a highlight that carries a note: our icon, drawn at the pixel
// density of the screen.
static QImage noteMark(qreal devicePixelRatio)
{
    QImageReader reader(QStringLiteral(":/qml/icons/annot_yellow_content.svg"));
    const int side = qMax(15, qRound(15 * devicePixelRatio));
    reader.setScaledSize(QSize(side, side));
    return reader.read();
}

QList<PdfImageItem::Highlight> PdfImageItem::highlights() const
{
    QList<Highlight> found;
    const qreal s = renderScale();
    for (QObject *object : m_document->getSignDataWithPage(m_pageNumber)) {
        const auto *data = qobject_cast<const KySignData *>(object);
        if (!data || data->signType() != KySignType::AnnotHighlightData || data->hasDelete())
            continue;
        const QColor color = m_document->hexColorToRgba(data->fillColor(), data->alpha());
        bool first = true;
        for (const QVariant &value : data->highlightRects()) {
            found.append(Highlight {scaled(value.toRectF(), s), color, first && !data->content().isEmpty()});
            first = false;
        }
    }
    return found;
}

void PdfImageItem::addOverlays(Frame &frame)
{
    if (m_isThumb)
        return;
    if (m_document->pageText(m_pageNumber).isEmpty())
        return;
    const qreal s = renderScale();
    const QList<search_hit_record> &hits = m_document->m_searchHits;
    const int index = m_document->m_searchIndex;
    if (index >= 0 && index < hits.size() && hits.at(index).page == m_pageNumber) {
        qCDebug(lcRender) << "绘制搜索结果";
        frame.marks.append(Mark {scaled(hits.at(index).rect, s), QColor(255, 0, 0, 100)});
    }
    for (const auto &entry : m_document->m_selectedChars.value(m_pageNumber))
        frame.marks.append(Mark {scaled(entry.second, s), QColor(0, 0, 255, 100)});

    const QList<Highlight> marked = highlights();
    if (marked.isEmpty())
        return;
    for (qsizetype i = 0; i < frame.pictures.size(); ++i)
        frame.pictures[i].image = withHighlights(frame.pictures.at(i), marked);
}

QImage PdfImageItem::withHighlights(const Picture &picture, const QList<Highlight> &highlights)
{
    const qreal ratio = devicePixelRatio();
    size_t seed = qHash(ratio);
    for (const Highlight &h : highlights)
        seed = qHashMulti(seed, h.rect.x(), h.rect.y(), h.rect.width(), h.rect.height(), h.color.rgba(), h.hasNote);
    seed = qHashMulti(seed, picture.target.x(), picture.target.y(), picture.target.width(), picture.target.height());
    const qint64 source = picture.image.cacheKey();
    for (Baked &baked : m_baked) {
        if (baked.source == source && baked.highlights == seed && !baked.image.isNull()) {
            std::swap(baked, m_baked[0]);
            return m_baked[0].image;
        }
    }
    // Multiplied as a highlighter's ink: the text under it stays as dark.
    QImage image = picture.image.convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&image);
        const qreal sx = picture.exact ? ratio : image.width() / picture.target.width();
        const qreal sy = picture.exact ? ratio : image.height() / picture.target.height();
        painter.scale(sx, sy);
        painter.translate(-picture.target.topLeft());
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        for (const Highlight &h : highlights) {
            painter.fillRect(h.rect, h.color);
            if (h.hasNote) {
                const QImage note = noteMark(ratio);
                if (!note.isNull())
                    painter.drawImage(QRectF(h.rect.x(), h.rect.y(), 15, 15), note);
            }
        }
    }
    m_baked[1] = std::move(m_baked[0]);
    m_baked[0] = Baked {source, seed, image};
    return image;
}

QRectF PdfImageItem::visibleArea() const
{
    // The outermost flickable is the reader's page list; without one the window is the view.
    QQuickItem *view = nullptr;
    for (QQuickItem *item = parentItem(); item; item = item->parentItem()) {
        if (item->inherits("QQuickFlickable"))
            view = item;
    }
    if (!view && window())
        view = window()->contentItem();
    if (!view)
        return boundingRect();
    const QRectF visible = view->mapRectFromItem(this, boundingRect()) & view->boundingRect();
    if (visible.width() <= 0 || visible.height() <= 0)
        return QRectF();
    return mapRectFromItem(view, visible);
}

void PdfImageItem::addFailure(Frame &frame)
{
    const QString message = QStringLiteral("此页面无法显示");
    const QRectF area = boundingRect();
    const qreal ratio = devicePixelRatio();
    const QFont font = QGuiApplication::font();
    // The message's own size, laid out as across the whole item.
    const QRectF bounds = QFontMetricsF(font).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, message);
    if (m_failureText.isNull() || m_failureTextRect.size() != bounds.size()
        || !qFuzzyCompare(m_failureText.devicePixelRatio(), ratio)) {
        const QRect pixels = QRectF(QPointF(), bounds.size() * ratio).toAlignedRect();
        QImage text(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        text.fill(Qt::transparent);
        text.setDevicePixelRatio(ratio);
        QPainter painter(&text);
        painter.setFont(font);
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawText(QRectF(QPointF(), bounds.size()), Qt::AlignCenter | Qt::TextWordWrap, message);
        painter.end();
        m_failureText = text;
        m_failureTextRect = bounds;
    }
    // Centred in the part of the page in view, which on a tall page at a
    // reading zoom is far from the page's middle; kept inside the page.
    QRectF shown = visibleArea();
    if (shown.isEmpty())
        shown = area;
    QRectF place(QPointF(), bounds.size());
    place.moveCenter(shown.center());
    place.moveLeft(qBound(area.left(), place.left(), qMax(area.left(), area.right() - place.width())));
    place.moveTop(qBound(area.top(), place.top(), qMax(area.top(), area.bottom() - place.height())));
    frame.failure = true;
    frame.failureText = m_failureText;
    frame.failureTextRect = QRectF(place.topLeft().toPoint(), bounds.size());
}

bool PdfImageItem::FailedRender::operator==(const FailedRender &other) const
{
    return isThumb == other.isThumb && x == other.x && y == other.y && width == other.width
        && height == other.height && scale == other.scale && generation == other.generation;
}

PdfImageItem::FailedRender PdfImageItem::renderRequest(bool isThumb, int x, int y, int width, int height,
                                                       float scale) const
{
    const quint64 generation = m_document ? m_document->pageCacheGeneration() : 0;
    return FailedRender {isThumb, x, y, width, height, scale, generation};
}

bool PdfImageItem::atOwnScale(float scale) const
{
    const float own = renderScale();
    return m_useTile ? std::abs(scale - own) <= 0.01f : scale == keyScale(own);
}

bool PdfImageItem::askedFor(const FailedRender &request) const
{
    // Asked for in another generation of the page cache is asked for all the same.
    return std::any_of(m_asked.cbegin(), m_asked.cend(), [&request](const FailedRender &asked) {
        return asked.isThumb == request.isThumb && asked.x == request.x && asked.y == request.y
            && asked.width == request.width && asked.height == request.height && asked.scale == request.scale;
    });
}

bool PdfImageItem::renderFailedBefore(const FailedRender &request)
{
    if (!m_failedRenders.contains(request))
        return false;
    m_showsFailure = true;
    return true;
}

void PdfImageItem::rememberFailedRender(const FailedRender &request)
{
    constexpr int kRemembered = 8;
    if (m_failedRenders.contains(request))
        return;
    qCWarning(lcRender) << "page" << m_pageNumber << "cannot be drawn at scale" << request.scale;
    m_failedRenders.prepend(request);
    if (m_failedRenders.size() > kRemembered)
        m_failedRenders.removeLast();
}
