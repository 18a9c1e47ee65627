import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A menu of the menu bar: as wide as its widest entry, as desktop menus are,
// so that no entry is cut short, and never narrower than the theme's menu.
Menu {
    id: menu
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
}
