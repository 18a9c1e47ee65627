#ifndef KYCLOSEGUARD_H
#define KYCLOSEGUARD_H

#include <QJSValue>
#include <QObject>

#include <functional>

// Closing a tab or a window while a nested event loop runs on the window's
// thread (a modal box, a dialog, the wait of a save, a signing, a page
// operation or the print window) would delete the views and the document
// whose handlers are still on the stack under that loop. Such loops hold the
// guard while they run; a close asked for meanwhile is handed to afterLoops()
// and happens once every one of them has ended and their callers returned.
// GUI thread only.
class KyCloseGuard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)
public:
    static KyCloseGuard *instance();

    // Held by a nested event loop for as long as it runs.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };

    // Whether a nested event loop runs now.
    bool holding() const { return m_depth > 0; }

    // Runs the callback from the outer event loop once no nested loop runs,
    // after the one running now has returned to its caller; at the next turn
    // of the event loop when none runs now. Callbacks run in the order given.
    Q_INVOKABLE void afterLoops(const QJSValue &callback);
    void afterLoops(std::function<void()> callback);

    // A quit asked for (Ctrl+Q) where no window could take it, in a box or
    // dialog: quitAsked comes once no nested loop runs, once for any number
    // of asks meanwhile.
    void askQuitAfterLoops();

signals:
    void holdingChanged();
    void quitAsked();

private:
    KyCloseGuard() = default;
    void enter();
    void leave();
    // Runs the waiting callbacks when no loop holds the guard.
    void release();
    void scheduleRelease();

    int m_depth = 0;
    bool m_releaseQueued = false;
    bool m_quitWaiting = false;
    QList<std::function<void()>> m_waiting;
};

#endif
