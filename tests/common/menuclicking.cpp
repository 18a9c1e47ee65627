#include "menuclicking.h"

#include <QDebug>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace MenuClicking {

namespace {

// Clicks the title of the window's menu bar menu; the menu once open, or null.
QObject *openMenu(QQuickWindow *window, const QString &menuTitle, const Clicker &clicker = {})
{
    auto *bar = window ? window->property("menuBar").value<QQuickItem *>() : nullptr;
    if (!bar)
        return nullptr;
    // A click on the window activates it, as the window manager does.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs)) {
        qWarning() << "the main window is not active";
        return nullptr;
    }
    QQuickItem *title = nullptr;
    for (QQuickItem *item : bar->findChildren<QQuickItem *>()) {
        if (item->inherits("QQuickMenuBarItem") && item->property("text").toString() == menuTitle && item->isVisible())
            title = item;
    }
    if (!title) {
        qWarning() << "no menu" << menuTitle;
        return nullptr;
    }
    const QPoint middle = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
    if (clicker) {
        if (!clicker(middle))
            return nullptr;
    } else {
        QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    }
    QObject *menu = title->property("menu").value<QObject *>();
    if (!menu || !QTest::qWaitFor([menu]() { return menu->property("opened").toBool(); }, 20000)) {
        qWarning() << "the menu did not open:" << menuTitle;
        return nullptr;
    }
    return menu;
}

// Clicks the menu's entry with the text; the menu is closed when that fails.
bool clickIn(QQuickWindow *window, QObject *menu, const QString &entryText, const Clicker &clicker = {})
{
    QQuickItem *entry = entryOf(menu, entryText);
    if (!entry || !entry->isEnabled()) {
        qWarning() << (entry ? "the entry is disabled:" : "no entry") << entryText;
        QMetaObject::invokeMethod(menu, "close");
        return false;
    }
    // The menu lays its entries out as it opens: the click waits until the
    // entry stands still where it is drawn.
    const auto middleOf = [entry] {
        return entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint();
    };
    QPoint middle = middleOf();
    int still = 0;
    QTest::qWaitFor(
        [&] {
            const QPoint now = middleOf();
            still = now == middle ? still + 1 : 0;
            middle = now;
            return still >= 5;
        },
        2000);
    if (clicker)
        return clicker(middle);
    QTest::mouseMove(window, middle);
    QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    return true;
}

} // namespace

QQuickItem *entryOf(QObject *menu, const QString &text)
{
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
        if (entry && entry->property("text").toString() == text)
            return entry;
    }
    return nullptr;
}

bool clickEntry(QQuickWindow *window, const QString &menuTitle, const QString &entryText)
{
    return clickEntry(window, menuTitle, entryText, {});
}

bool clickEntry(QQuickWindow *window, const QString &menuTitle, const QString &entryText, const Clicker &clicker)
{
    QObject *menu = openMenu(window, menuTitle, clicker);
    return menu && clickIn(window, menu, entryText, clicker);
}

bool clickSubEntry(QQuickWindow *window, const QString &menuTitle, const QString &subMenuTitle,
                   const QString &entryText)
{
    QObject *menu = openMenu(window, menuTitle);
    if (!menu)
        return false;
    QQuickItem *title = entryOf(menu, subMenuTitle);
    QObject *sub = title ? title->property("subMenu").value<QObject *>() : nullptr;
    if (!sub || !title->isEnabled()) {
        qWarning() << "no submenu" << subMenuTitle;
        QMetaObject::invokeMethod(menu, "close");
        return false;
    }
    // A menu lays its items out as it opens: the pointer goes to the
    // submenu's entry once it stands where it is drawn (before, it may find
    // the first entry's place).
    const auto placeOf = [title] { return title->mapToScene(QPointF(20, title->height() / 2)).toPoint(); };
    QPoint on = placeOf();
    int still = 0;
    QTest::qWaitFor(
        [&] {
            const QPoint now = placeOf();
            still = now == on ? still + 1 : 0;
            on = now;
            return still >= 5;
        },
        2000);
    QTest::mouseMove(window, on);
    if (!QTest::qWaitFor([sub] { return sub->property("opened").toBool(); }, 1000))
        QTest::mouseClick(window, Qt::LeftButton, {}, on);
    if (!QTest::qWaitFor([sub] { return sub->property("opened").toBool(); }, 20000)) {
        qWarning() << "the submenu did not open:" << subMenuTitle;
        QMetaObject::invokeMethod(menu, "close");
        return false;
    }
    // The submenu makes its items as it opens and takes its width from them:
    // the click waits until they stand where they are drawn.
    QTest::qWait(200);
    if (!clickIn(window, sub, entryText))
        return false;
    // A chosen entry closes the menus.
    if (!QTest::qWaitFor([sub] { return !sub->property("opened").toBool(); }, 20000)) {
        qWarning() << "the click did not choose the entry:" << entryText;
        QMetaObject::invokeMethod(menu, "close");
        return false;
    }
    return true;
}

} // namespace MenuClicking
