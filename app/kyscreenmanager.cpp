#include "kyscreenmanager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QQuickWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>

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

namespace {

// The frame a window manager usually puts around a window: a title bar of
// up to some 40 pixels and thin borders.
constexpr QMargins kUsualFrame(4, 40, 4, 4);

bool isDecorated(const QWindow *window)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    return !(window->flags() & Qt::FramelessWindowHint);
}

// Fits the window again once the window system has framed it: on its first
// expose, and once more a moment later (some window managers tell the frame
// only after mapping the window).
class FrameWatch : public QObject
{
public:
    FrameWatch(QQuickWindow *window, const KyScreenManager *manager)
        : QObject(window)
        , m_window(window)
        , m_manager(manager)
    {
        setObjectName(QStringLiteral("kyFrameWatch"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            QPointer<QQuickWindow> window = m_window;
            const KyScreenManager *manager = m_manager;
            QTimer::singleShot(0, window, [window, manager]() { manager->fitToScreen(window); });
            QTimer::singleShot(300, window, [window, manager]() { manager->fitToScreen(window); });
            deleteLater();
        }
        return false;
    }

private:
    QQuickWindow *m_window;
    const KyScreenManager *m_manager;
};

} // namespace

QMargins KyScreenManager::expectedFrameMargins(const QMargins &known, bool decorated)
{
    if (!known.isNull() || !decorated)
        return known;
    return kUsualFrame;
}

void KyScreenManager::fitToScreen(QQuickWindow *window) const
{
    if (!window || !window->screen())
        return;
    const bool decorated = isDecorated(window);
    const QMargins known = window->frameMargins();
    const QMargins margins = expectedFrameMargins(known, decorated && !window->isExposed());
    if (decorated && !window->isExposed() && !window->findChild<QObject *>(QStringLiteral("kyFrameWatch"), Qt::FindDirectChildrenOnly))
        new FrameWatch(window, this);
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
    qCDebug(lcScreens) << "window fitted into its screen:" << window->geometry() << "frame" << margins;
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
