/*
 * Builds the reader from its QML in a bare window and observes it from outside. show() has to
 * succeed first, because the lookups start at the root item it creates and the grabs need its
 * window. Readiness is polled with the event loop running, and a finished rendering is recognised
 * by comparing the render worker's counters of posted and finished jobs.
 */
#include "readerwindow.h"

#include "imagerenderworker.h"
#include "kydocument.h"
#include "pdfimageitem.h"
#include "quickitems.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

ReaderWindow::ReaderWindow(QQmlEngine *engine)
    : m_engine(engine)
{
}

ReaderWindow::~ReaderWindow()
{
    // The window's content item is only the reader's visual parent and does not own it, so the
    // reader is deleted here, while its window still exists.
    delete m_reader;
    m_window.reset();
    // Page items go with deferred deletes; their documents must outlive them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool ReaderWindow::show(KyDocument *document, const QSize &size)
{
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(size);
    m_window->show();
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qml/KyReader.qml")));
    QObject *object =
        component.createWithInitialProperties({ { QStringLiteral("document"), QVariant::fromValue(document) } });
    m_reader = qobject_cast<QQuickItem *>(object);
    if (!m_reader) {
        qWarning() << component.errorString();
        delete object;
        return false;
    }
    m_reader->setParentItem(m_window->contentItem());
    m_reader->setSize(size);
    // A fit scale of exactly 1.0 counts as not fitted yet. After that the render scale must come
    // within 0.01 of it.
    return QTest::qWaitFor(
        [document] {
            return document->fitWithScale() != 1.0f && std::abs(document->renderScale() - document->fitWithScale()) < 0.01;
        },
        5000);
}

QQuickItem *ReaderWindow::child(const char *name) const
{
    return QuickItems::find(m_reader, QString::fromLatin1(name));
}

PdfImageItem *ReaderWindow::pageItem(int page) const
{
    QList<PdfImageItem *> items;
    QuickItems::collect(child("pageContainer"), &items);
    for (PdfImageItem *item : std::as_const(items)) {
        if (item->pageNumber() == page)
            return item;
    }
    return nullptr;
}

bool ReaderWindow::waitForRenderedPage(int page, int timeoutMs) const
{
    QQuickItem *view = pageView();
    // The page item is looked up anew at each poll, since it may appear during the wait. The
    // time-out applies to each wait, not to the whole call.
    const bool rests = QTest::qWaitFor(
        [this, page, view] { return pageItem(page) && view && !view->property("onScrolling").toBool(); }, timeoutMs);
    if (!rests)
        return false;
    // Paint until a paint posts no more render jobs and every job has come back.
    for (int round = 0; round < 20; ++round) {
        // If 7 jobs were posted before and the paint posts 2, the count of 9 forces another round;
        // a paint that leaves it at 9 ends the loop.
        const int before = ImageRenderWorker::postedJobs();
        m_window->grabWindow();
        if (!QTest::qWaitFor([] { return ImageRenderWorker::finishedJobs() == ImageRenderWorker::postedJobs(); },
                             timeoutMs))
            return false;
        QCoreApplication::processEvents();
        // Settled: the page shows a rendering, from the worker or the disk cache.
        if (ImageRenderWorker::postedJobs() == before)
            return pageItem(page) != nullptr;
    }
    return false;
}

QImage ReaderWindow::grabPageRegion(int page, const QRect &region) const
{
    PdfImageItem *item = pageItem(page);
    if (!item)
        return QImage();
    const QImage frame = m_window->grabWindow();
    const QPointF origin = item->mapToScene(QPointF(0, 0));
    const qreal dpr = m_window->devicePixelRatio();
    // Item positions are logical while the grab has device pixels: origin 100 plus region 10 at
    // ratio 2 gives 220.
    const QRect inWindow(qRound((origin.x() + region.x()) * dpr), qRound((origin.y() + region.y()) * dpr),
                         qRound(region.width() * dpr), qRound(region.height() * dpr));
    return frame.copy(inWindow);
}
