#include "kycloseguard.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCloseGuard, "quillo.closeguard")

KyCloseGuard *KyCloseGuard::instance()
{
    static KyCloseGuard guard;
    return &guard;
}

KyCloseGuard::Hold::Hold()
{
    KyCloseGuard::instance()->enter();
}

KyCloseGuard::Hold::~Hold()
{
    KyCloseGuard::instance()->leave();
}

void KyCloseGuard::enter()
{
    if (++m_depth == 1)
        emit holdingChanged();
}

void KyCloseGuard::leave()
{
    if (--m_depth > 0)
        return;
    emit holdingChanged();
    if (!m_waiting.isEmpty())
        scheduleRelease();
}

void KyCloseGuard::afterLoops(const QJSValue &callback)
{
    if (!callback.isCallable()) {
        qCWarning(lcCloseGuard) << "afterLoops: not a function";
        return;
    }
    afterLoops([callback]() mutable {
        const QJSValue result = callback.call();
        if (result.isError())
            qCWarning(lcCloseGuard) << "a deferred close failed:" << result.toString();
    });
}

void KyCloseGuard::afterLoops(std::function<void()> callback)
{
    qCDebug(lcCloseGuard) << "deferred until the nested loops end; depth" << m_depth;
    m_waiting.append(std::move(callback));
    if (m_depth == 0)
        scheduleRelease();
}

void KyCloseGuard::scheduleRelease()
{
    if (m_releaseQueued)
        return;
    m_releaseQueued = true;
    // Posted, so that it runs from an event loop, never from the code that
    // ended the nested loop, which is still on its way back to its caller.
    QMetaObject::invokeMethod(this, &KyCloseGuard::release, Qt::QueuedConnection);
}

void KyCloseGuard::release()
{
    m_releaseQueued = false;
    // A loop that began since the release was posted (the release then runs
    // inside it) keeps the callbacks until it ends.
    while (m_depth == 0 && !m_waiting.isEmpty()) {
        const std::function<void()> next = m_waiting.takeFirst();
        next();
    }
}

void KyCloseGuard::askQuitAfterLoops()
{
    if (m_quitWaiting)
        return;
    qCInfo(lcCloseGuard) << "a quit waits for the boxes and dialogs to be answered";
    m_quitWaiting = true;
    afterLoops([this] {
        m_quitWaiting = false;
        emit quitAsked();
    });
}
