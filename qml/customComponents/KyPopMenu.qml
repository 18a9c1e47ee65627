import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A small popup menu; each entry is {text, action}, action a function.
Popup {
    id: root
    width: 112
    height: list.contentHeight + 10
    padding: 0
    property var menuModel: []

    background: Item {
        KyShadow {
            anchors.fill: frame
            radius: frame.radius
            spread: 6
            color: KyTheme.menuShadow
            opacity: 0.9
        }
        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 4
            color: KyTheme.menuBackground
            border.width: 1
            border.color: KyTheme.menuBorder
        }
    }

    contentItem: ListView {
        id: list
        anchors.fill: parent
        anchors.topMargin: 5
        anchors.leftMargin: 8
        spacing: 4
        interactive: false
        model: root.menuModel
        delegate: Rectangle {
            id: entry
            required property var modelData
            width: list.width - 8
            height: 22
            radius: 5
            color: entryHover.hovered ? KyTheme.menuHover : KyTheme.menuBackground
            Text {
                anchors.centerIn: parent
                text: entry.modelData.text
                font.pixelSize: 14
                color: KyTheme.black
            }
            HoverHandler { id: entryHover }
            TapHandler {
                onTapped: {
                    if (typeof entry.modelData.action === "function")
                        entry.modelData.action()
                    root.close()
                }
            }
        }
    }
}
