import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A menu entry that shows its action's shortcut at its right, as desktop menus do.
MenuItem {
    id: item
    objectName: "menuItem_" + text
    // The shortcut as the entry shows it, empty when it has none. An action
    // whose key another control may hold at times names it in shownShortcut.
    readonly property string shortcutText: !action ? ""
        : action.shownShortcut !== undefined ? action.shownShortcut
        : action.shortcut ? String(action.shortcut) : ""

    contentItem: Item {
        implicitWidth: label.implicitWidth + (item.shortcutText !== "" ? keys.implicitWidth + 32 : 0)
        implicitHeight: Math.max(label.implicitHeight, keys.implicitHeight)
        Text {
            id: label
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            font: item.font
            color: item.enabled ? KyTheme.title : KyTheme.disable
        }
        Text {
            id: keys
            objectName: "shortcutText"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            font: item.font
            color: item.enabled ? KyTheme.second : KyTheme.disable
        }
    }
}
