import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// One row of the merge tab's list: name, date and size of a collected file,
// with its delete button.
Rectangle {
    id: root
    property string nameText: ""
    property string timeText: ""
    property string sizeText: ""
    property bool selected: false
    property bool dragging: false

    signal deleteClicked()

    height: 40
    color: selected ? KyTheme.selectBackground : (rowHover.hovered ? KyTheme.background : KyTheme.white)
    opacity: dragging ? 0.6 : 1.0

    HoverHandler { id: rowHover }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 48
        Text {
            width: parent.width * 0.5
            height: root.height
            text: root.nameText
            elide: Text.ElideMiddle
            font.pixelSize: 14
            color: KyTheme.title
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            width: parent.width * 0.3
            height: root.height
            text: root.timeText
            font.pixelSize: 14
            color: KyTheme.second
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            width: parent.width * 0.2
            height: root.height
            text: root.sizeText
            font.pixelSize: 14
            color: KyTheme.second
            verticalAlignment: Text.AlignVCenter
        }
    }

    KyMergeDeleteButton {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: rowHover.hovered || root.selected
        onClicked: root.deleteClicked()
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: KyTheme.dividers
    }
}
