/*
 * Keeps a zoom, fit and tool for each view and lets one view per document exchange them with it.
 * Two process-wide tables hold the views of each document and the acting one. Input or activation
 * in a view's window leads to act(), which hands the document that view's values. Changes then run
 * both ways: the setters pass them to the document, and the document's signals come back through
 * the follow slots, which do nothing in a view that is not acting.
 */
#include "kyviewstate.h"

#include "kydocument.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QWindow>

#include <cmath>

namespace {
// Every view of each document, and the one the document acts for.
QHash<const KyDocument *, QList<KyViewState *>> g_views;
QHash<const KyDocument *, KyViewState *> g_acting;
} // namespace

KyViewState::KyViewState(QObject *parent)
    : QObject(parent)
{
}

KyViewState::~KyViewState()
{
    setWindow(nullptr);
    leaveDocument();
}

KyViewState *KyViewState::actingView(const KyDocument *document)
{
    return g_acting.value(document, nullptr);
}

bool KyViewState::isActing() const
{
    return m_document && g_acting.value(m_document.data()) == this;
}

void KyViewState::setDocument(KyDocument *document)
{
    if (m_document == document)
        return;
    leaveDocument();
    m_document = document;
    if (document) {
        // A view starts at the document's zoom; the first view of a document
        // takes its tool too, a later window starts reading.
        m_renderScale = document->renderScale();
        m_lastScale = document->lastScale();
        m_fitWithScale = document->fitWithScale();
        QList<KyViewState *> &views = g_views[document];
        const bool first = !g_acting.contains(document);
        m_readerType = first ? document->readerType() : KySignType::Normal;
        views.append(this);
        connect(document, &KyDocument::renderScaleChanged, this, &KyViewState::followDocumentScale);
        connect(document, &KyDocument::fitWithScaleChanged, this, &KyViewState::followDocumentFit);
        connect(document, &KyDocument::readerTypeChanged, this, &KyViewState::followDocumentTool);
        connect(document, &QObject::destroyed, this, [this] { leaveDocument(); });
        if (first)
            g_acting.insert(document, this);
    }
    emit documentChanged();
    emit renderScaleChanged(m_renderScale);
    emit fitWithScaleChanged(m_fitWithScale);
    emit readerTypeChanged(m_readerType);
    emit actingChanged();
}

// Forgets the document; when this view acted for it, the next of its views acts.
void KyViewState::leaveDocument()
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = nullptr;
    // A document being destroyed is no longer a KyDocument: look it up by
    // address among the views that named it.
    for (auto it = g_views.begin(); it != g_views.end(); ++it) {
        if (!it.value().removeOne(this))
            continue;
        const KyDocument *document = it.key();
        const bool wasActing = g_acting.value(document) == this;
        if (it.value().isEmpty()) {
            g_views.erase(it);
            g_acting.remove(document);
        } else if (wasActing) {
            // The entry goes first, so act() finds no previous view to notify. The successor is
            // the longest attached of those left.
            g_acting.remove(document);
            KyViewState *next = g_views.value(document).constFirst();
            // During the document's destruction the QPointers are null already, so no view
            // succeeds; each one then leaves through its own destroyed connection.
            if (next->m_document)
                next->act();
        }
        break;
    }
    emit actingChanged();
}

void KyViewState::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (window) {
        window->installEventFilter(this);
        // The signal comes on deactivation too, hence the test: a view whose window loses focus
        // goes on acting until another takes over.
        connect(window, &QWindow::activeChanged, this, [this] {
            if (m_window && m_window->isActive())
                act();
        });
    }
    emit windowChanged();
}

bool KyViewState::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // Acting comes before the window handles the event, so its handlers already find this
        // view's zoom and tool in the document.
        act();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KyViewState::act()
{
    KyDocument *document = m_document.data();
    if (!document || isActing())
        return;
    KyViewState *previous = g_acting.value(document, nullptr);
    // Entered before the document is changed: signals it sends from here on are followed by this
    // view and ignored by the previous one.
    g_acting.insert(document, this);
    // The document takes this view's state as it is: a change of the acting
    // view is no change of tool, so nothing is deselected or removed.
    const float lastScale = m_lastScale;
    // Should the document settle on another zoom, its signal reaches storeScale(), which
    // overwrites m_lastScale; the copy taken above is put back afterwards.
    document->setRenderScale(m_renderScale);
    document->setLastScale(lastScale);
    m_lastScale = lastScale;
    document->setFitWithScale(m_fitWithScale);
    document->showReaderType(m_readerType);
    if (previous)
        emit previous->actingChanged();
    emit actingChanged();
}

void KyViewState::storeScale(float scale)
{
    // While acting, one zoom change can arrive twice, through followDocumentScale() and from
    // setRenderScale(). Going from 1.0 to 1.5, the second call stops here and m_lastScale stays
    // 1.0 instead of becoming 1.5.
    if (scale == m_renderScale)
        return;
    m_lastScale = m_renderScale;
    m_renderScale = scale;
    emit renderScaleChanged(scale);
}

void KyViewState::setRenderScale(float scale)
{
    if (std::isnan(scale))
        return;
    const float rounded = KyDocument::roundedScale(scale);
    if (rounded == m_renderScale)
        return;
    if (isActing())
        m_document->setRenderScale(rounded);
    // Stored here as well, should the document have held the value already.
    storeScale(rounded);
}

void KyViewState::setFitWithScale(float scale)
{
    if (scale == m_fitWithScale)
        return;
    // Stored before the document is told, so followDocumentFit() finds no difference and the
    // signal goes out once.
    m_fitWithScale = scale;
    if (isActing())
        m_document->setFitWithScale(scale);
    emit fitWithScaleChanged(scale);
}

void KyViewState::setReaderType(KySignType::ReaderState readerType)
{
    if (readerType == m_readerType)
        return;
    // The document first gets this view's old tool from act(), so setReaderType() starts from that
    // one and not from another window's.
    act();
    if (isActing())
        m_document->setReaderType(readerType);
    // followDocumentTool() may have stored and announced the tool already; without a document it
    // is stored just here.
    if (m_readerType != readerType) {
        m_readerType = readerType;
        emit readerTypeChanged(readerType);
    }
}

void KyViewState::followDocumentScale()
{
    if (isActing())
        storeScale(m_document->renderScale());
}

void KyViewState::followDocumentFit()
{
    if (!isActing() || m_document->fitWithScale() == m_fitWithScale)
        return;
    m_fitWithScale = m_document->fitWithScale();
    emit fitWithScaleChanged(m_fitWithScale);
}

void KyViewState::followDocumentTool()
{
    if (!isActing() || m_document->readerType() == m_readerType)
        return;
    m_readerType = m_document->readerType();
    emit readerTypeChanged(m_readerType);
}
