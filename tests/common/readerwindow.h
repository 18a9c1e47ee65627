#ifndef READERWINDOW_H
#define READERWINDOW_H

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>

class KyDocument;
class PdfImageItem;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// One document tab (KyReader) alone in a window of its own, as the tests and
// the benchmarks drive it: find its parts, wait for its pages, grab them.
class ReaderWindow
{
public:
    explicit ReaderWindow(QQmlEngine *engine);
    ~ReaderWindow();

    // Shows the tab on the document in a window of the size and waits until it
    // has fitted the page width; false when the tab could not be made.
    bool show(KyDocument *document, const QSize &size = QSize(1200, 800));

    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *reader() const { return m_reader; }
    // The first item of the tab with the object name.
    QQuickItem *child(const char *name) const;
    QQuickItem *flickable() const { return child("pageFlickable"); }
    QQuickItem *pageView() const { return child("pageView"); }
    // The item of the page, null while the page has none.
    PdfImageItem *pageItem(int page) const;

    // Waits until the view rests and a paint of the page's item posts no more
    // render jobs and every job has come back; false on time-out.
    bool waitForRenderedPage(int page, int timeoutMs = 20000) const;
    // The part of the window that shows `region` (in the page item's pixels).
    QImage grabPageRegion(int page, const QRect &region) const;

private:
    QQmlEngine *m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_reader = nullptr;
};

#endif
