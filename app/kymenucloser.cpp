/*
 * Walks the object tree under each visible Quick window and asks the visible menus it finds there
 * to close themselves.
 */
#include "kymenucloser.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace KyMenuCloser {

void closeOpenMenus()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        // Menus are QML children of the views that declare them.
        const auto objects = quick->findChildren<QObject *>();
        for (QObject *object : objects) {
            // The class is matched by its name because QQuickMenu belongs to Qt's private API.
            if (object->inherits("QQuickMenu") && object->property("visible").toBool())
                QMetaObject::invokeMethod(object, "close");
        }
    }
}

} // namespace KyMenuCloser
