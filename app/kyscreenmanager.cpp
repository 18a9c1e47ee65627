#include "kyscreenmanager.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QScreen>

Q_LOGGING_CATEGORY(lcScreens, "quillo.screens")

KyScreenManager::KyScreenManager(QObject *parent)
    : QObject(parent)
{
}

KyScreenManager::~KyScreenManager() = default;

QVariantList KyScreenManager::getScreens(QQuickWindow *window) const
{
    QVariantList screens;
    if (!window)
        return screens;
    const QScreen *own = window->screen();
    const auto all = QGuiApplication::screens();
    for (const QScreen *screen : all) {
        if (screen == own)
            continue;
        screens.append(QVariantMap{ { QStringLiteral("screenName"), screen->name() },
                                    { QStringLiteral("geometry"), screen->geometry() } });
    }
    return screens;
}

QPoint KyScreenManager::centredPosition(const QRect &screenGeometry, int width, int height)
{
    return { screenGeometry.left() + screenGeometry.width() / 2 - width / 2,
             screenGeometry.top() + screenGeometry.height() / 2 - height / 2 };
}

void KyScreenManager::moveToScreen(QQuickWindow *window, const QString &screenName) const
{
    if (!window || screenName.isEmpty())
        return;
    const auto all = QGuiApplication::screens();
    for (QScreen *screen : all) {
        if (screen->name() != screenName)
            continue;
        const QRect frameless = window->geometry();
        window->setScreen(screen);
        window->setPosition(centredPosition(screen->geometry(), frameless.width(), frameless.height()));
        qCDebug(lcScreens) << "window moved to screen" << screenName;
        return;
    }
}
