#ifndef EDITTAB_H
#define EDITTAB_H

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSizeF>
#include <QString>

#include <memory>

class KyDocument;
class PdfImageItem;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// A document tab (KyReader.qml) in a window of its own, fitted to the width,
// for tests that drive the page tools and editing views with the mouse.
class EditTab
{
public:
    explicit EditTab(QQmlEngine *engine);
    ~EditTab();

    // Opens the PDF and shows its first page fitted to the width; false on failure.
    bool show(const QString &path, const QSizeF &size);

    KyDocument *document() const { return m_doc; }
    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *reader() const { return m_reader; }
    // The page item of a page, null while it has none.
    PdfImageItem *pageItem(int page) const;
    // The window point over a point of a page (in page points).
    QPoint at(qreal x, qreal y, int page = 0) const;
    // The visible items of the page's edit objects with the object name.
    QList<QQuickItem *> objectItems(const QString &name) const;
    // Presses, moves in steps and releases the left button.
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              int steps = 4) const;

private:
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_owner;
    QQuickItem *m_reader = nullptr;
    KyDocument *m_doc = nullptr;
};

#endif
