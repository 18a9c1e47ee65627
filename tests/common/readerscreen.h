#ifndef READERSCREEN_H
#define READERSCREEN_H

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class KyDocument;
class KySignData;
class MainWindowHarness;
class QQuickItem;
class QQuickWindow;

// A reader view (KyReader.qml) of a copy of a real document in a window of its
// own, for tests that draw states of the page view: the manual the screenshot
// script found, else the sample. Grabs are kept as PNGs in
// $QUILLO_SCREENSHOT_DIR when it is set.
class ReaderScreen
{
public:
    ReaderScreen();
    ~ReaderScreen();

    // Opens the document and shows page 1 with its text extracted; false on failure.
    bool open();

    KyDocument *document() const { return m_doc; }
    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *reader() const { return m_reader; }
    // The page item of page 1 (index 0).
    QQuickItem *pageItem() const;
    // The size of page 1 in points.
    QSizeF pageSize() const { return m_page; }
    // The last edit object of a page, null when it has none.
    KySignData *last(int page = 0) const;
    // The window after a moment to render and paint.
    QImage grab(const QString &name);
    // How many colours a sample of the area holds: more than a handful when the
    // page and its objects were drawn.
    static int colourCount(const QImage &image, const QRect &area);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_owner;
    QQuickItem *m_reader = nullptr;
    KyDocument *m_doc = nullptr;
    QSizeF m_page;
};

#endif
