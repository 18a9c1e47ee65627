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
}
