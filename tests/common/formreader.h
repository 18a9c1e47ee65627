#ifndef FORMREADER_H
#define FORMREADER_H

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class KyDocument;
class KyFormModel;
class QObject;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// A document tab (KyReader.qml) in a window of its own, for the tests of the
// form views: design mode, field items, the property panel and the form list.
class FormReader
{
public:
    explicit FormReader(QQmlEngine *engine);
    ~FormReader();

    // Shows the tab of the document at the size; false when the QML failed.
    bool show(KyDocument *doc, const QSize &size);
    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *reader() const { return m_reader; }
    // The first item with the object name below the tab, or null.
    QQuickItem *find(const QString &name) const;
    // Clicks the item's centre (or the point in its own coordinates).
    bool click(QQuickItem *item, QPoint at = QPoint(-1, -1), Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Starts design mode as the right bar's "表单" button does.
    bool beginDesign();
    // Places a field with tool `index` of the form tool bar (0 "签名" .. 7 "列表框")
    // at the point of the page (pixels of its item).
    bool placeField(int index, int page, const QPoint &at);

    // The fill area of a form field's item below root (outside design mode), or null.
    static QQuickItem *fillArea(QQuickItem *root, const QObject *form);
    // The first signature field among the forms of the document's page, or null.
    static KyFormModel *signatureField(KyDocument *doc, int page);

    // Warnings of the QML engine since the reader was shown.
    QStringList qmlWarnings() const;

private:
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_reader = nullptr;
};

#endif
