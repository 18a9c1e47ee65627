import QtQuick
import QtQuick.Controls.Basic

// The context menu of the program's text inputs: copy, paste, select all, clear.
Menu {
    id: menu
    property Item target

    MenuItem {
        text: "复制"
        enabled: menu.target && menu.target.selectedText.length > 0
        onTriggered: menu.target.copy()
    }
    MenuItem {
        text: "粘贴"
        enabled: menu.target && menu.target.canPaste
        onTriggered: menu.target.paste()
    }
    MenuItem {
        text: "全选"
        onTriggered: menu.target.selectAll()
    }
    MenuItem {
        text: "清空"
        onTriggered: menu.target.clear()
    }
}
