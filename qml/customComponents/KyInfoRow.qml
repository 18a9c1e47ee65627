import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0

// One line of the account page: title, value and an optional action.
Rectangle {
    id: root
    property string title: ""
    property string subTitle: ""
    property string actionText: ""
    property bool isLight: false
    signal subBtnClicked(string subTitle)

    color: KyTheme.transparent
    implicitHeight: 48

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8
        Text {
            text: root.title
            font.pixelSize: 14
            color: KyTheme.title
        }
        Item { Layout.fillWidth: true }
        Text {
            text: root.subTitle
            font.pixelSize: 14
            color: root.isLight ? KyTheme.second : KyTheme.title
        }
        Button {
            visible: root.actionText !== ""
            flat: true
            padding: 0
            contentItem: Text {
                text: root.actionText
                font.pixelSize: 14
                color: parent.pressed ? KyTheme.brandClick : KyTheme.brandColor
            }
            background: Item {}
            onClicked: root.subBtnClicked(root.subTitle)
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: 1
        color: KyTheme.border
    }
}
