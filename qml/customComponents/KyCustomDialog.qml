import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0

// A confirmation popup: heading, text, "取消" and "确定".
Popup {
    id: root
    property string titleText: ""
    property string contentTitleText: ""
    property string contentText: ""
    signal confirmClicked()
    signal cancelClicked()

    modal: true
    focus: true
    anchors.centerIn: parent
    width: 268
    height: 165
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    background: Rectangle {
        color: KyTheme.white
        radius: 12
    }

    contentItem: ColumnLayout {
        spacing: 0
        Text {
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            text: root.titleText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: KyTheme.title
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: KyTheme.transparent
            border.width: 1
            border.color: KyTheme.border
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: root.contentTitleText
                    font.pointSize: 16
                    font.weight: Font.Medium
                    color: KyTheme.title
                    horizontalAlignment: Text.AlignHCenter
                }
                Text {
                    Layout.fillWidth: true
                    text: root.contentText
                    font.pointSize: 14
                    wrapMode: Text.Wrap
                    color: KyTheme.title
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 59
            Layout.rightMargin: 16
            spacing: 16
            Item { Layout.fillWidth: true }
            KyDialogButton {
                objectName: "cancelButton"
                text: "取消"
                onClicked: {
                    root.cancelClicked()
                    root.close()
                }
            }
            KyDialogButton {
                objectName: "confirmButton"
                text: "确定"
                primary: true
                onClicked: {
                    root.confirmClicked()
                    root.close()
                }
            }
        }
    }
}
