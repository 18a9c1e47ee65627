#ifndef CLIPPEDTEXT_H
#define CLIPPEDTEXT_H

#include <QStringList>

class QQuickItem;
class QQuickWindow;

// Finds the texts of a window that the user cannot read whole: a visible Text
// (Label, a button's or a menu entry's text) that is elided, that is wider
// than the box it was given, or whose drawn text runs past the edge of an
// ancestor that clips it or of the window.
// A list or a flickable may cut its rows along the way it scrolls; across it,
// and everywhere else, a cut is a fault. Texts scrolled out of sight entirely
// are not counted.
namespace ClippedText {

// One line per faulty text: what is cut, how, and where the item sits.
QStringList find(QQuickWindow *window);
QStringList find(QQuickItem *root);

// The popups of the window that are open and lie over the item their parent
// is (a tooltip covering the button it explains), one line each.
QStringList popupsOverTheirItem(QQuickWindow *window);

} // namespace ClippedText

#endif
