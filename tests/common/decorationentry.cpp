/*
 * Finds a document's edit bar in the main window, clicks tools on it, and finds and fills the
 * decoration windows. The calls chain as clickTool, waitForWindow and typeInto, with null or false
 * for a missing piece. Mouse and key events are made by QTest inside the program, not by the
 * window system; windows are recognised by title and items by object name.
 */
#include "decorationentry.h"

#include "kydocument.h"
#include "quickitems.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace DecorationEntry {

void click(QQuickItem *item)
{
    if (!item)
        return;
    // mouseClick takes window coordinates, which are the scene coordinates of a Qt Quick item.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre);
}

QQuickItem *showEditBar(QQuickWindow *mainWindow, KyDocument *doc)
{
    // Every tab has its bars; the one of this document's tab is wanted. The
    // bar sits in the tab's column.
    QList<QQuickItem *> items;
    QuickItems::collect(mainWindow->contentItem(), &items);
    QQuickItem *loader = nullptr;
    for (QQuickItem *item : items) {
        if (item->objectName() != QLatin1String("editBar"))
            continue;
        // The tab's item is two parents above the bar, and its `document` property tells whose tab
        // it is; a change in that nesting breaks the search.
        QQuickItem *reader = item->parentItem() ? item->parentItem()->parentItem() : nullptr;
        if (reader && reader->property("document").value<KyDocument *>() == doc)
            loader = item;
    }
    if (!loader)
        return nullptr;
    if (!loader->isVisible()) {
        // The "编辑" button is on the tab's right bar.
        QQuickItem *reader = loader->parentItem() ? loader->parentItem()->parentItem() : nullptr;
        QQuickItem *editButton = reader ? QuickItems::find(reader, QStringLiteral("editBtn")) : nullptr;
        if (!editButton || !editButton->isVisible())
            return nullptr;
        click(editButton);
        (void)QTest::qWaitFor([loader] { return loader->isVisible() && loader->height() > 0; },
                              QuilloTest::kPatientWaitMs);
        QTest::qWait(50); // the pages move below the bar
    }
    // The object named "editBar" only loads the bar; the bar itself is its `item`.
    return loader->isVisible() ? loader->property("item").value<QQuickItem *>() : nullptr;
}

bool clickTool(QQuickWindow *mainWindow, KyDocument *doc, const QString &tool)
{
    QQuickItem *bar = showEditBar(mainWindow, doc);
    QQuickItem *button = bar ? QuickItems::find(bar, tool) : nullptr;
    if (!button)
        return false;
    // The button's state is not looked at, so true means that the click was sent, not that the
    // tool acted.
    click(button);
    return true;
}

QList<QQuickWindow *> openWindows()
{
    QList<QQuickWindow *> found;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        const QString title = window->title();
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && window->isVisible()
            && (title == QStringLiteral("水印设置") || title == QStringLiteral("页眉和页脚设置")))
            found << quick;
    }
    return found;
}

QQuickWindow *waitForWindow()
{
    QList<QQuickWindow *> windows;
    (void)QTest::qWaitFor([&windows] { return !(windows = openWindows()).isEmpty(); }, QuilloTest::kPatientWaitMs);
    if (windows.size() != 1 || !QTest::qWaitForWindowExposed(windows.first(), QuilloTest::kPatientWaitMs))
        return nullptr;
    return windows.first();
}

QQuickItem *find(QQuickWindow *window, const QString &name)
{
    return window ? QuickItems::find(window->contentItem(), name) : nullptr;
}

bool typeInto(QQuickWindow *window, const QString &field, const QString &text)
{
    QQuickItem *item = find(window, field);
    if (!item)
        return false;
    click(item);
    (void)QTest::qWaitFor([item] { return item->hasActiveFocus(); }, QuilloTest::kPatientWaitMs);
    if (!item->hasActiveFocus())
        return false;
    // Key by key, each with its text, as a keyboard (or an input method) gives it.
    for (const QChar c : text) {
        // For ASCII letters and digits the key code equals the upper-case character: 'a' gives
        // 0x41, Qt::Key_A. A space or a Chinese character goes as Key_unknown and is carried by
        // the event's text alone.
        const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode())
                                                                       : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
    }
    // The field is not read back: true means that the keys were sent.
    return true;
}

} // namespace DecorationEntry
