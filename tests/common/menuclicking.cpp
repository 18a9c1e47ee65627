#include "menuclicking.h"

#include <QDebug>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace MenuClicking {

bool clickEntry(QQuickWindow *window, const QString &menuTitle, const QString &entryText)
{
    auto *bar = window ? window->property("menuBar").value<QQuickItem *>() : nullptr;
    if (!bar)
        return false;
    // A click on the window activates it, as the window manager does.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window)) {
        qWarning() << "the main window is not active";
        return false;
    }
    QQuickItem *title = nullptr;
    for (QQuickItem *item : bar->findChildren<QQuickItem *>()) {
        if (item->inherits("QQuickMenuBarItem") && item->property("text").toString() == menuTitle && item->isVisible())
            title = item;
    }
    if (!title) {
        qWarning() << "no menu" << menuTitle;
        return false;
    }
    QTest::mouseClick(window, Qt::LeftButton, {},
                      title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    QObject *menu = title->property("menu").value<QObject *>();
    if (!menu || !QTest::qWaitFor([menu]() { return menu->property("opened").toBool(); }, 3000)) {
        qWarning() << "the menu did not open:" << menuTitle;
        return false;
    }
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
        if (!entry || entry->property("text").toString() != entryText)
            continue;
        if (!entry->isEnabled()) {
            qWarning() << "the entry is disabled:" << entryText;
            QMetaObject::invokeMethod(menu, "close");
            return false;
        }
        const QPoint middle = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint();
        QTest::mouseMove(window, middle);
        QTest::mouseClick(window, Qt::LeftButton, {}, middle);
        return true;
    }
    qWarning() << "no entry" << entryText;
    QMetaObject::invokeMethod(menu, "close");
    return false;
}

} // namespace MenuClicking
