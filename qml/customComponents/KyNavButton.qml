import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// One tab of the main window's tab bar. The tab with no file is the home tab.
Rectangle {
    id: root
    property alias text: label.text
    property bool selected: false
    property bool isHome: false
    property int totalCount: 0
    property string filePath: ""

    signal clicked()
    signal closeClicked()

    readonly property bool hovered: hover.hovered
    color: selected || hovered ? KyTheme.white : KyTheme.tabBar
    clip: true

    Image {
        anchors.centerIn: parent
        visible: root.filePath === ""
        width: 24
        height: 24
        sourceSize: Qt.size(24, 24)
        source: root.selected ? "qrc:/qml/icons/home_select.svg" : "qrc:/qml/icons/home_normal.svg"
    }

    Text {
        id: label
        objectName: "tabLabel"
        visible: root.filePath !== ""
        anchors.fill: parent
        anchors.leftMargin: 24
        // Clear of the close icon (8 from the edge, 16 wide) by 8 more.
        anchors.rightMargin: 32
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 14
        elide: Text.ElideRight
        maximumLineCount: 1
        color: root.selected ? KyTheme.brandColor : KyTheme.black
    }

    Rectangle {
        visible: root.selected
        height: 2
        width: root.isHome ? 24 : root.width
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        color: KyTheme.brandColor
    }

    Rectangle {
        visible: root.totalCount > 0
        width: 1
        height: parent.height
        anchors.right: parent.right
        color: KyTheme.border
    }

    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (hovered) {
                tipTimer.restart()
            } else {
                tipTimer.stop()
                tip.visible = false
            }
        }
        onPointChanged: {
            if (!tip.visible && hovered)
                tipTimer.restart()
        }
    }

    TapHandler {
        // A tap on the close button is the button's alone: selecting the tab
        // as well would select one that has gone by then.
        onTapped: (eventPoint) => {
            if (closeIcon.visible && closeIcon.contains(closeIcon.mapFromItem(root, eventPoint.position)))
                return
            root.clicked()
        }
    }

    Timer {
        id: tipTimer
        interval: 800
        onTriggered: {
            if (label.text === "")
                return
            tip.x = hover.point.position.x - 2
            tip.y = hover.point.position.y + 24
            tip.visible = true
        }
    }

    Popup {
        id: tip
        padding: 4
        closePolicy: Popup.NoAutoClose
        background: Rectangle {
            color: KyTheme.tooltipBackground
            border.width: 1
            border.color: KyTheme.black
        }
        contentItem: Text {
            text: label.text
            font.pixelSize: 12
            color: KyTheme.black
        }
    }

    Image {
        id: closeIcon
        objectName: "closeIcon"
        visible: root.filePath !== "" && root.hovered
        width: 16
        height: 16
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        sourceSize: Qt.size(16, 16)
        source: "qrc:/qml/icons/edit-clear.svg"
        // Clicked while a long action holds the window, the tab closes once it is done.
        readonly property bool closesWhileBusy: true
        TapHandler {
            onTapped: {
                tip.visible = false
                root.closeClicked()
            }
        }
    }
}
