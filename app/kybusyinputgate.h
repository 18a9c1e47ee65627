#ifndef KYBUSYINPUTGATE_H
#define KYBUSYINPUTGATE_H

#include <QList>
#include <QObject>
#include <QPointer>

class QQuickWindow;
class QWindow;

// While a long action's wait runs on the window's thread, the user's input is
// dropped: nothing typed or clicked reaches a document that is being changed,
// nor acts later on the document changed meanwhile. What closes is taken: a
// shortcut whose owner (or the owner's action) has the property
// `closesWhileBusy` set, a click on an item with that property or inside one
// (a tab's close button), and the pointer's moves over an item with the
// property `hoveredWhileBusy` (the tab bar, whose tabs show their close
// buttons under the pointer). The window manager's close of a window is no
// input and always comes. What closes meanwhile is put off by the close guard
// until the wait has ended. Windows that open during the wait with a modality
// (a box asking a question) take their input as usual.
//
// Lives on the stack for the wait; GUI thread only.
class KyBusyInputGate : public QObject
{
public:
    KyBusyInputGate();
    ~KyBusyInputGate() override;
    KyBusyInputGate(const KyBusyInputGate &) = delete;
    KyBusyInputGate &operator=(const KyBusyInputGate &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A window with a modality that opened after the gate: it takes its input.
    bool openedSince(QWindow *window) const;
    // Whether the pointer's event on the window is one the gate lets through.
    bool passesPointer(QQuickWindow *window, QEvent *event);

    QList<QPointer<QWindow>> m_modalBefore;
    // A press let through: its moves and its release follow it.
    bool m_pressTaken = false;
};

#endif
