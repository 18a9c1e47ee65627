/*
 * Recognises a main window by the object named "tabModel" beneath it; numbering, switching and the
 * tab model list all go through getWindows(), which gathers that set afresh on each call, so an
 * index holds only until a window opens or closes. New windows come from loading the main QML
 * again into the shared engine, whose root objects also decide whether a window may be deleted.
 * Both popups are built by createPopup(), but only the loading overlay is remembered, in
 * m_loading, so that it can be hidden later.
 */
#include "kywindowmanager.h"

#include "kystartup.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

Q_LOGGING_CATEGORY(lcWindows, "quillo.windows")

namespace {
const QString kTabModel = QStringLiteral("tabModel");

// findChild() searches the whole QObject tree below the window by object name, not by type; a null
// window gives null.
QObject *tabModelOf(const QWindow *window)
{
    return window ? window->findChild<QObject *>(kTabModel) : nullptr;
}

// The item a popup is shown over: an item as given, a window's content item.
QQuickItem *popupParentItem(QObject *parent)
{
    if (auto *item = qobject_cast<QQuickItem *>(parent))
        return item;
    if (auto *window = qobject_cast<QQuickWindow *>(parent))
        return window->contentItem();
    return nullptr;
}
} // namespace

KyWindowManager::KyWindowManager(QQmlApplicationEngine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

KyWindowManager::~KyWindowManager() = default;

void KyWindowManager::createNewWindow(const QString &filePath)
{
    if (!m_engine)
        return;
    // Taken before the load, since load() returns nothing: with 2 roots before and 3 after, the
    // new window is the last one. This relies on load() creating the root before it returns.
    const int before = m_engine->rootObjects().size();
    m_engine->load(KyStartup::mainQmlUrl());
    const QList<QObject *> roots = m_engine->rootObjects();
    // A failed load adds nothing; the last root would then be an older window.
    if (roots.size() <= before) {
        qCWarning(lcWindows) << "新窗口创建失败";
        return;
    }
    QObject *window = roots.last();
    // A function written in QML takes its arguments as QVariant, so the path travels as a
    // one-element string list inside a variant. The call returns false when the root has no
    // matching function.
    const bool invoked = QMetaObject::invokeMethod(window, "preOpenFile",
                                                   Q_ARG(QVariant, QVariant(QStringList{ filePath })));
    if (!invoked)
        qCDebug(lcWindows) << "调用preOpenFile失败！";
}

void KyWindowManager::deleteWindow(QWindow *window)
{
    // The count is of the engine's root objects, not of the windows getWindows() lists.
    if (!window || !m_engine || m_engine->rootObjects().size() <= 1)
        return;
    // Deletion waits for the event loop, so a QML handler of this same window can finish first.
    window->deleteLater();
}

QList<QWindow *> KyWindowManager::getWindows() const
{
    QList<QWindow *> windows;
    const auto all = QGuiApplication::topLevelWindows();
    for (QWindow *window : all) {
        if (tabModelOf(window))
            windows.append(window);
    }
    return windows;
}

int KyWindowManager::getWindowIndex(QWindow *window) const
{
    if (!window)
        return -1;
    // A window without a tab model is not in the list, so indexOf() gives -1 for it as well.
    return getWindows().indexOf(window);
}

void KyWindowManager::switchToWindow(int index, const QString &filePath)
{
    const QList<QWindow *> windows = getWindows();
    if (index < 0 || index >= windows.size())
        return;
    QWindow *window = windows.at(index);
    window->raise();
    // raise() changes only the stacking order; the keyboard focus has to be requested separately.
    window->requestActivate();
    qCDebug(lcWindows).noquote() << "切换到第" << index + 1 << "个Window：" << window;
    // Activation is only a request and may not have happened yet, so the signal names the window
    // instead of leaving receivers to ask for the active one.
    emit windowBecomeActive(window, filePath);
}

QWindow *KyWindowManager::getActiveWindow() const
{
    const auto all = QGuiApplication::topLevelWindows();
    for (QWindow *window : all) {
        // Qt also calls a window active when a window in its transient chain has the focus, so
        // several can qualify and the first in the list wins.
        if (window->isActive())
            return window;
    }
    return nullptr;
}

QVariantList KyWindowManager::getAllTabModels() const
{
    QVariantList models;
    const QList<QWindow *> windows = getWindows();
    for (QWindow *window : windows)
        models.append(QVariant::fromValue(tabModelOf(window)));
    return models;
}

bool KyWindowManager::shouldShowRemoveFromStageGroupMenu(QWindow *) const
{
    return false;
}

void KyWindowManager::removeWindowFromStageGroup(QWindow *)
{
}

QQuickWindow *KyWindowManager::findApplicationWindow(QObject *obj) const
{
    // Each turn either returns or climbs one QObject parent, so the walk ends at a window, at an
    // item or past the root.
    while (obj) {
        if (auto *window = qobject_cast<QQuickWindow *>(obj))
            return window;
        // Delegates of views and repeaters are parented to the view, not to
        // an item of the window, until they are placed.
        if (obj->inherits("QQuickListView") || obj->inherits("QQuickRepeater")) {
            obj = obj->parent();
            continue;
        }
        // The first item that is not one of those views settles the answer, even if it is in no
        // window and the result is null.
        if (auto *item = qobject_cast<QQuickItem *>(obj))
            return item->window();
        obj = obj->parent();
    }
    return nullptr;
}

QObject *KyWindowManager::createPopup(const char *url, QObject *parent, const QVariantList &showArguments)
{
    // Two parents are in play: parent will own the popup, while overItem is the item it is
    // displayed in.
    QQuickItem *overItem = popupParentItem(parent);
    if (!m_engine || !overItem) {
        qCWarning(lcWindows) << "popup without a parent is not shown:" << url;
        return nullptr;
    }
    QQmlComponent component(m_engine, QUrl(QString::fromLatin1(url)), this);
    if (component.isError()) {
        qCWarning(lcWindows).noquote() << "Failed to load QML:" << component.errorString();
        return nullptr;
    }
    // A component still loading is neither an error nor ready; it is not waited for, and the
    // caller gets null.
    if (!component.isReady())
        return nullptr;
    QObject *popup = component.create();
    if (!popup)
        return nullptr;
    // Ownership passes to parent, so the popup is destroyed with it at the latest. The component
    // is a local and goes away on return, while the popup stays.
    popup->setParent(parent);
    // This sets the QML property "parent", the visual one, which setParent() does not touch. Both
    // are set before show() runs.
    popup->setProperty("parent", QVariant::fromValue(overItem));
    // invokeMethod() needs the exact number of arguments: one for the loading overlay, two for the
    // toast. With another count the popup is created but show() is not called.
    switch (showArguments.size()) {
    case 1:
        QMetaObject::invokeMethod(popup, "show", Q_ARG(QVariant, showArguments.at(0)));
        break;
    case 2:
        QMetaObject::invokeMethod(popup, "show", Q_ARG(QVariant, showArguments.at(0)),
                                  Q_ARG(QVariant, showArguments.at(1)));
        break;
    default:
        break;
    }
    return popup;
}

void KyWindowManager::showToast(QObject *parent, const QString &title, const QString &message)
{
    if (!createPopup(kToastQml, parent, { title, message }))
        qCWarning(lcWindows) << "Failed to create new toast!";
}

void KyWindowManager::showLoading(QObject *parent, const QString &title)
{
    // One overlay at a time: a new one replaces the one already shown.
    hideLoading();
    // On failure this stores null, so a later hideLoading() does nothing.
    m_loading = createPopup(kLoadingQml, parent, { title });
    if (!m_loading)
        qCWarning(lcWindows) << "Failed to create loading view!";
}

void KyWindowManager::hideLoading()
{
    // The QPointer turns null by itself if the overlay was already destroyed along with its
    // parent.
    if (m_loading) {
        QMetaObject::invokeMethod(m_loading, "hide");
        m_loading->deleteLater();
    }
    // deleteLater() leaves the object alive until the event loop runs, so the pointer is cleared
    // here; otherwise a second call before then would hide the same overlay again.
    m_loading = nullptr;
}
