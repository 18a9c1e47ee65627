#include "clippedtext.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <limits>

namespace ClippedText {

namespace {

constexpr qreal kTolerance = 1.0;

// Where an item sits, for the report: its object name, or its type, and those
// of two ancestors.
QString where(QQuickItem *item)
{
    QStringList parts;
    for (QQuickItem *at = item; at && parts.size() < 4; at = at->parentItem()) {
        const QString name = at->objectName();
        parts.prepend(name.isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : name);
    }
    return parts.join(QLatin1Char('/'));
}

// The part of the scene an item's children are drawn in, given the part its
// parent leaves: a clipping item cuts it to its own rectangle, a flickable only
// across the way it scrolls. What a flickable scrolls into view is shown
// however far it lies beyond the window's edge the same way (a window taller
// than the screen scrolls what it holds).
QRectF clipOf(QQuickItem *item, const QRectF &inherited)
{
    if (!item->clip())
        return inherited;
    QRectF own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QRectF outer = inherited;
    if (item->inherits("QQuickFlickable")) {
        constexpr qreal far = std::numeric_limits<qreal>::max() / 4;
        if (item->property("contentHeight").toReal() > item->height() + kTolerance) {
            own.setTop(-far), own.setBottom(far);
            outer.setTop(-far), outer.setBottom(far);
        }
        if (item->property("contentWidth").toReal() > item->width() + kTolerance) {
            own.setLeft(-far), own.setRight(far);
            outer.setLeft(-far), outer.setRight(far);
        }
    }
    return outer.intersected(own);
}

bool contains(const QRectF &outer, const QRectF &inner)
{
    return inner.left() >= outer.left() - kTolerance && inner.top() >= outer.top() - kTolerance
        && inner.right() <= outer.right() + kTolerance && inner.bottom() <= outer.bottom() + kTolerance;
}

// A text wider than the box it was given (a button's label wider than the
// button) is drawn across the box's edge, over whatever lies beside it.
bool spills(QQuickItem *text, const QRectF &drawn)
{
    if (text->width() <= 0 || text->property("wrapMode").toInt() != 0)
        return false;
    const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    return drawn.left() < box.left() - kTolerance || drawn.right() > box.right() + kTolerance;
}

void check(QQuickItem *item, const QRectF &clip, QStringList *faults)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    const QRectF inner = clipOf(item, clip);
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (!text.trimmed().isEmpty()) {
            const QRectF drawn = item->mapRectToScene(item->boundingRect());
            const QString shown = text.left(40).replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (item->property("truncated").toBool())
                faults->append(QStringLiteral("\"%1\" is elided (%2 wide, needs %3) at %4")
                                   .arg(shown).arg(item->width()).arg(item->implicitWidth())
                                   .arg(where(item)));
            else if (spills(item, drawn))
                faults->append(QStringLiteral("\"%1\" runs out of its box: needs %2, has %3 at %4")
                                   .arg(shown).arg(item->implicitWidth()).arg(item->width()).arg(where(item)));
            else if (drawn.intersects(inner) && !contains(inner, drawn))
                faults->append(QStringLiteral("\"%1\" is cut: drawn at %2,%3 %4x%5, shown within %6,%7 %8x%9 at %10")
                                   .arg(shown).arg(drawn.x()).arg(drawn.y()).arg(drawn.width())
                                   .arg(drawn.height()).arg(inner.x()).arg(inner.y()).arg(inner.width())
                                   .arg(inner.height()).arg(where(item)));
        }
    }
    for (QQuickItem *child : item->childItems())
        check(child, inner, faults);
}

} // namespace

QStringList find(QQuickItem *root)
{
    QStringList faults;
    if (!root || !root->window())
        return faults;
    QQuickWindow *window = root->window();
    check(root, QRectF(0, 0, window->width(), window->height()), &faults);
    return faults;
}

QStringList find(QQuickWindow *window)
{
    return window ? find(window->contentItem()) : QStringList();
}

QStringList popupsOverTheirItem(QQuickWindow *window)
{
    QStringList faults;
    if (!window)
        return faults;
    QList<QQuickItem *> popupItems;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->inherits("QQuickPopupItem")) {
            if (item->isVisible())
                popupItems.append(item);
            return;
        }
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(window->contentItem());
    for (QQuickItem *popupItem : popupItems) {
        QObject *popup = popupItem->parent();
        auto *owner = popup ? popup->property("parent").value<QQuickItem *>() : nullptr;
        if (!owner || !popup->inherits("QQuickToolTip"))
            continue;
        const QRectF tip = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
        const QRectF explained = owner->mapRectToScene(QRectF(0, 0, owner->width(), owner->height()));
        if (tip.intersected(explained).width() > kTolerance && tip.intersected(explained).height() > kTolerance)
            faults.append(QStringLiteral("the tooltip \"%1\" lies over %2")
                              .arg(popup->property("text").toString(), where(owner)));
    }
    return faults;
}

} // namespace ClippedText
