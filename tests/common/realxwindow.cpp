/*
 * Operates windows through the X server's pointer and keyboard, then reads the window's own state
 * back to confirm that the input took effect. Item positions are mapped to screen coordinates
 * before they go to the server. Where a target may still be moving, its geometry is polled until
 * it rests, because a click at an old position would land elsewhere. The waits run the event loop,
 * so items can change or disappear between steps.
 */
#include "realxwindow.h"

#include "menuclicking.h"
#include "quickitems.h"
#include "realxserver.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

namespace RealXWindow {

namespace {

// Goes from item to scene to screen coordinates. The item must already be in a window, as its
// window is used unchecked.
QPoint middleOnScreen(QQuickItem *item)
{
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return item->window()->mapToGlobal(middle.toPoint());
}

} // namespace

bool maximise(const RealXServer &x, QWindow *window)
{
    const auto maximised = [window] { return window->width() >= 1500 && window->height() >= 900; };
    for (int attempt = 0; attempt < 3 && !maximised(); ++attempt) {
        QRect frame;
        QMargins margins;
        // The first sample differs from the empty frame, so three unchanged ones after it take
        // about 400 ms. After 50 samples, about 5 seconds, the click goes ahead anyway.
        for (int still = 0, i = 0; still < 3 && i < 50; ++i) {
            QTest::qWait(100);
            still = window->frameGeometry() == frame && window->frameMargins() == margins ? still + 1 : 0;
            frame = window->frameGeometry();
            margins = window->frameMargins();
        }
        // Half the top margin below the frame's top edge lies in the title bar: with top 100 and
        // margin 24 the click goes to y 112.
        if (!x.click(QPoint(frame.center().x(), frame.top() + margins.top() / 2), 2))
            return false;
        // A loaded machine may take seconds to lay the window out again; a
        // second double click meanwhile would give the window its size back.
        (void)QTest::qWaitFor(maximised, 20000);
    }
    return maximised() && QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs);
}

bool click(const RealXServer &x, QQuickItem *item)
{
    return item && item->window() && x.click(middleOnScreen(item));
}

bool clickMenuEntry(const RealXServer &x, QQuickWindow *window, const QString &menuTitle, const QString &entryText)
{
    auto *bar = window ? window->property("menuBar").value<QQuickItem *>() : nullptr;
    if (!bar)
        return false;
    QQuickItem *title = nullptr;
    for (QQuickItem *item : bar->findChildren<QQuickItem *>()) {
        if (item->inherits("QQuickMenuBarItem") && item->property("text").toString() == menuTitle && item->isVisible())
            title = item;
    }
    // The title item only leads to the menu object, whose "opened" property then tells whether the
    // click worked.
    QObject *menu = title ? title->property("menu").value<QObject *>() : nullptr;
    if (!menu) {
        qWarning() << "no menu" << menuTitle;
        return false;
    }
    if (!click(x, title) || !QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 20000)) {
        qWarning() << "the menu did not open:" << menuTitle;
        return false;
    }
    QQuickItem *entry = MenuClicking::entryOf(menu, entryText);
    if (!entry || !entry->isEnabled()) {
        qWarning() << (entry ? "the entry is disabled:" : "no entry") << entryText;
        // The menu is open by now; closing it keeps it from covering the window for later steps.
        QMetaObject::invokeMethod(menu, "close");
        return false;
    }
    // The menu lays its entries out as it opens: the click waits until the
    // entry stands still where it is drawn.
    const QRect at = settled([entry] { return QRect(middleOnScreen(entry), QSize(1, 1)); });
    return at.isValid() && x.click(at.topLeft());
}

QRect settled(const std::function<QRect()> &where)
{
    QRect last;
    int still = 0;
    for (int i = 0; i < 100 && still < 4; ++i) {
        QTest::qWait(100);
        const QRect now = where();
        // Four repeats are needed after the first sample, so the shortest wait is about half a
        // second. An invalid rectangle resets the count, even when it repeats.
        still = now == last && now.isValid() ? still + 1 : 0;
        last = now;
    }
    return still >= 4 ? last : QRect();
}

bool typeInto(const RealXServer &x, QQuickWindow *window, const QString &name, const QString &text)
{
    // The guarded pointer turns null if the item is destroyed during one of the waits below, and
    // the lambdas check it each time.
    const QPointer<QQuickItem> entry = window ? QuickItems::find(window->contentItem(), name) : nullptr;
    if (!entry) {
        qWarning() << "no entry" << name;
        return false;
    }
    if (!settled([entry] { return entry ? entry->mapRectToScene(entry->boundingRect()).toRect() : QRect(); }).isValid()) {
        qWarning() << "the entry kept moving:" << name;
        return false;
    }
    if (!click(x, entry)) {
        qWarning() << "no click into" << name;
        return false;
    }
    if (!QTest::qWaitFor([entry] { return entry && entry->hasActiveFocus(); }, QuilloTest::kPatientWaitMs)) {
        qWarning() << "the entry did not take the keyboard:" << name;
        return false;
    }
    if (!x.key(QStringLiteral("ctrl+a")) || !x.type(text)) {
        qWarning() << "the keys did not go to" << name;
        return false;
    }
    const auto typed = [entry] { return entry ? entry->property("text").toString() : QString(); };
    // Keys arrive after xdotool has ended, so the text is polled until it matches exactly.
    if (!QTest::qWaitFor([&] { return typed() == text; }, QuilloTest::kPatientWaitMs)) {
        qWarning() << name << "holds" << typed() << "instead of" << text;
        return false;
    }
    return true;
}

QQuickWindow *shownWindow(const QString &title)
{
    // The window could be destroyed while its exposure is awaited; the guarded pointer then yields
    // null.
    QPointer<QQuickWindow> found;
    const bool came = QTest::qWaitFor(
        [&] {
            for (QWindow *window : QGuiApplication::topLevelWindows()) {
                if (window->isVisible() && window->title() == title)
                    found = qobject_cast<QQuickWindow *>(window);
            }
            return found != nullptr;
        },
        10000);
    return came && QTest::qWaitForWindowExposed(found.data(), QuilloTest::kPatientWaitMs) ? found.data() : nullptr;
}

bool typeEach(const RealXServer &x, const QString &text, const std::function<QString()> &shown)
{
    // Splitting at the empty string gives single characters plus empty ends, which are skipped. An
    // empty text therefore types nothing and succeeds.
    for (const QString &character : text.split(QString(), Qt::SkipEmptyParts)) {
        const QString before = shown();
        const QString wanted = before + character;
        bool done = false;
        for (int attempt = 0; attempt < 6 && !done; ++attempt) {
            if (!x.type(character))
                return false;
            // Comparing lengths instead of texts also ends the wait when a late press has made the
            // text too long.
            done = QTest::qWaitFor([&] { return shown().size() >= wanted.size(); }, 5000 * QuilloTest::kSanitizerSlowdown);
            // The press typed again arrived beside a late first one.
            while (shown().size() > wanted.size() && shown().startsWith(wanted) && x.key(QStringLiteral("BackSpace")))
                (void)QTest::qWaitFor([&] { return shown().size() <= wanted.size(); }, 5000);
            done = shown() == wanted;
        }
        if (!done) {
            qWarning() << "typed" << character << "after" << before << "shows" << shown();
            return false;
        }
    }
    return true;
}

} // namespace RealXWindow
