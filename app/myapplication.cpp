/*
 * Intercepts four kinds of application event ahead of QApplication: returning true ends the event
 * here, while passing it on keeps Qt's own handling. File-open events are sent on as
 * KyMupdfManager's fileOpened signal, and that same manager decides through checkAllDoc() whether
 * a quit goes ahead. Re-activation looks up the engine held by KyStartup and shows its first root
 * window if that is hidden.
 */
#include "myapplication.h"

#include "kyfileurl.h"
#include "kymupdfmanager.h"
#include "kystartup.h"

#include <QFileOpenEvent>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

MyApplication::MyApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool MyApplication::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FileOpen: {
        QUrl url = static_cast<QFileOpenEvent *>(event)->url();
        if (url.isLocalFile())
            url = QUrl::fromLocalFile(KyFileUrl::toLocalPath(url));
        // Announced from the event loop, after this handler has returned.
        QMetaObject::invokeMethod(
            KyMupdfManager::instance(), [url] { emit KyMupdfManager::instance()->fileOpened(url); },
            Qt::QueuedConnection);
        return true;
    }
    case QEvent::Close:
        qCDebug(lcStartup) << "🚪 Close event received at application level";
        return true;
    case QEvent::Quit:
        qCDebug(lcStartup) << "🚪 Quit event received at application level";
        // A false answer swallows the event, so QApplication never sees it and the program keeps
        // running.
        if (!KyMupdfManager::instance()->checkAllDoc())
            return true;
        return QApplication::event(event);
    case QEvent::ApplicationStateChange:
        if (applicationState() == Qt::ApplicationActive) {
            QQmlApplicationEngine *engine = KyStartup::qmlEngine();
            // There may be no engine or no root object yet when the state changes; root is then
            // null, and the cast below passes the null on.
            QObject *root = engine && !engine->rootObjects().isEmpty() ? engine->rootObjects().first() : nullptr;
            auto *window = qobject_cast<QQuickWindow *>(root);
            if (window && !window->isVisible()) {
                window->show();
                return true;
            }
        }
        return QApplication::event(event);
    default:
        return QApplication::event(event);
    }
}
