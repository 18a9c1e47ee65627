import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A menu of the menu bar: as wide as its widest entry, as desktop menus are,
// so that no entry is cut short, and never narrower than the theme's menu.
//
// Its entries (actions, submenus, separators) become menu items the first time
// the menu opens: the menu bar holds some seventy entries, and making their
// items would hold up the window's first frame for menus nobody has opened
// yet. The actions exist from the start, so their shortcuts work at once.
// A menu whose entries must be items at once sets them in contentData.
Menu {
    id: menu
    default property list<QtObject> entries
    // True once the entries are items of the menu.
    property bool populated: false

    delegate: KyMenuItem {}
    width: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return Math.max(KyTheme.menuMinWidth, Math.ceil(widest) + leftPadding + rightPadding)
    }

    // Makes the entries into items, in their order, once.
    function populate() {
        if (populated)
            return
        populated = true
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i]
            if (entry instanceof Action)
                addAction(entry)
            else if (entry instanceof Menu)
                addMenu(entry)
            else if (entry instanceof Item)
                addItem(entry)
        }
    }

    onAboutToShow: populate()

    // The menu bar's title of this menu; null for a submenu.
    property Item barItem: null
    // A menu closed (by Escape) while the pointer rests on its title leaves
    // the bar thinking a menu is still open: the next title the pointer
    // crosses would open its menu, and the click on that title close it
    // again. The bar is told that this menu is closed, as a click on its
    // title tells it, so that one click opens the next menu; the keyboard
    // goes back where it was. A click on the title closes it the bar's way.
    property bool titlePressed: false
    property bool titleHoveredAtClose: false
    onAboutToHide: titleHoveredAtClose = !!barItem && barItem.hovered && !titlePressed
    onClosed: {
        const title = barItem
        const settle = titleHoveredAtClose && title && title.highlighted
        titleHoveredAtClose = false
        if (!settle)
            return
        const window = title.Window.window
        const focused = window ? window.activeFocusItem : null
        title.triggered()
        if (focused && focused !== title)
            focused.forceActiveFocus()
    }
}
