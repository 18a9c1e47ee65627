/*
 * Sits in front of the whole application's event delivery while an object of this class exists.
 * The constructor first notes the modal windows already showing and then installs the filter; the
 * destructor takes it out again. eventFilter() lets through what is no input, decides shortcuts by
 * their owner's flag, and hands the input of a Quick window to passesPointer(), which searches the
 * item tree under the pointer for a flag. A true result from the filter drops the event.
 */
#include "kybusyinputgate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBusyInput, "quillo.busyinput")

namespace {

const char kCloses[] = "closesWhileBusy";
const char kHovered[] = "hoveredWhileBusy";

bool flagged(const QObject *object, const char *flag)
{
    // A null object, or one without the property, counts as not flagged.
    return object && object->property(flag).toBool();
}

// Whether an item with the flag, shown and enabled, lies under the scene
// point: `item` or one inside it, a clipping item hiding what lies outside it.
bool flaggedAt(QQuickItem *item, const QPointF &scenePoint, const char *flag)
{
    if (!item->isVisible() || !item->isEnabled())
        return false;
    // Lying outside an item ends the search only when that item clips: children may reach beyond a
    // parent that does not, and are still visible and clickable there.
    const bool inside = item->contains(item->mapFromScene(scenePoint));
    if (item->clip() && !inside)
        return false;
    if (inside && flagged(item, flag))
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(),
                       [&](QQuickItem *child) { return flaggedAt(child, scenePoint, flag); });
}

bool flaggedAt(QQuickWindow *window, const QPointF &scenePoint, const char *flag)
{
    return flaggedAt(window->contentItem(), scenePoint, flag);
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::NativeGesture:
    // A file dropped on the window would open.
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

KyBusyInputGate::KyBusyInputGate()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // A dialog already open when the wait begins stays blocked like the main window. The list
        // holds QPointers, so a window deleted meanwhile turns null and a new one at the same
        // address is not taken for it.
        if (window->isVisible() && window->modality() != Qt::NonModal)
            m_modalBefore.append(window);
    }
    QCoreApplication::instance()->installEventFilter(this);
}

KyBusyInputGate::~KyBusyInputGate()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool KyBusyInputGate::openedSince(QWindow *window) const
{
    return window && window->isVisible() && window->modality() != Qt::NonModal && !m_modalBefore.contains(window);
}

bool KyBusyInputGate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Asking the focus whether it takes a key itself does nothing; a key that
    // it takes comes as a key press, which is dropped.
    if (type == QEvent::ShortcutOverride)
        return false;
    if (type == QEvent::Shortcut) {
        // A shortcut event is sent to the shortcut's owner and not to a window, so the focus
        // window tells whether a newly opened box is in use.
        if (openedSince(QGuiApplication::focusWindow()))
            return false;
        const QObject *action = watched->property("action").value<QObject *>();
        const bool closes = flagged(watched, kCloses) || flagged(action, kCloses);
        qCDebug(lcBusyInput) << (closes ? "a close taken:" : "a shortcut dropped:") << watched;
        return !closes;
    }
    if (!isUserInput(type))
        return false;
    // Items and widgets get only what their window let through.
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window || openedSince(window))
        return false;
    auto *quick = qobject_cast<QQuickWindow *>(window);
    // Keys, wheel, touch and drops end in the default branch of passesPointer() and are dropped,
    // as is all input to a window that is not a Quick window.
    return !(quick && passesPointer(quick, event));
}

bool KyBusyInputGate::passesPointer(QQuickWindow *window, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Decided once, at the press, for the whole gesture. A double click decides anew, since
        // the release before it has already cleared the flag.
        m_pressTaken = flaggedAt(window, mouse->scenePosition(), kCloses);
        qCDebug(lcBusyInput) << (m_pressTaken ? "a close's press taken at" : "a press dropped at")
                             << mouse->scenePosition();
        return m_pressTaken;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Read before the reset, because the release that ends a gesture must still follow its
        // press. With two buttons down, the first release finds one still held and keeps the flag;
        // the second clears it.
        const bool taken = m_pressTaken;
        if (mouse->buttons() == Qt::NoButton)
            m_pressTaken = false;
        return taken;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag follows its press even off the flagged item, so an item that got the press also
        // gets the rest. Without a button, only the place under the pointer counts.
        if (mouse->buttons() != Qt::NoButton)
            return m_pressTaken;
        return flaggedAt(window, mouse->scenePosition(), kHovered);
    }
    default:
        return false;
    }
}
