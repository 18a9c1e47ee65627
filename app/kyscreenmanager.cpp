#include "kyscreenmanager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QResizeEvent>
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

QRect KyScreenManager::fittedGeometry(const QRect &available, const QRect &frame, const QSize &minimum)
{
    if (available.isEmpty() || available.contains(frame))
        return frame;
    const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimum);
    if (size == frame.size() && frame.width() <= available.width() && frame.height() <= available.height()) {
        // It fits but lies partly outside: move it in.
        QRect moved = frame;
        moved.moveLeft(qBound(available.left(), frame.left(), available.right() - frame.width() + 1));
        moved.moveTop(qBound(available.top(), frame.top(), available.bottom() - frame.height() + 1));
        return moved;
    }
    return QRect(centredPosition(available, size.width(), size.height()), size);
}

void KyScreenManager::fitToScreen(QQuickWindow *window) const
{
    if (!window || !window->screen())
        return;
    const QMargins margins = window->frameMargins();
    const QRect frame = window->geometry().marginsAdded(margins);
    const QSize minimum = window->minimumSize().grownBy(margins);
    const QRect fitted = fittedGeometry(window->screen()->availableGeometry(), frame, minimum);
    if (fitted == frame)
        return;
    const QSize asked = window->size();
    window->setGeometry(fitted.marginsRemoved(margins));
    // The window system may tell the new size only later: the contents are
    // laid out for it now, rather than first for the size the window asked
    // for and then again (a document opened at start-up would be laid out and
    // drawn twice). The window system's own resize then changes nothing.
    if (window->size() != asked) {
        QResizeEvent resized(window->size(), asked);
        QCoreApplication::sendEvent(window, &resized);
    }
    qCDebug(lcScreens) << "window fitted into its screen:" << window->geometry();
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
