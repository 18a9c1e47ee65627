import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0
import "customComponents"

// Offers a downloaded update: its notes and one button that installs it and
// restarts. An installer that cannot be verified (no signing key configured)
// is only shown, with where it lies, and the dialog can be closed.
Popup {
    id: root
    objectName: "kyUpdateDialog"
    width: 600
    height: 269
    modal: true
    focus: true
    padding: 0
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    closePolicy: KyUpdateManager.canInstall ? Popup.NoAutoClose : Popup.CloseOnEscape

    property string version: ""
    property string filePath: ""

    background: Rectangle {
        radius: 8
        color: KyTheme.white
        border.color: KyTheme.border
    }

    contentItem: ColumnLayout {
        spacing: 12
        Text {
            Layout.topMargin: 16
            Layout.leftMargin: 24
            text: "软件更新"
            font.pixelSize: 18
            font.weight: Font.Medium
            color: KyTheme.title
        }
        Text {
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: "Quillo 有新版本" + (root.version !== "" ? "（" + root.version + "）" : "") + "可以安装。"
            font.pixelSize: 14
            color: KyTheme.title
            wrapMode: Text.Wrap
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            color: KyTheme.tableHeader
            border.color: KyTheme.border
            radius: 4
            ScrollView {
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                Text {
                    objectName: "notes"
                    width: parent ? parent.width : 0
                    text: KyUpdateManager.content
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: KyTheme.title
                }
            }
        }
        Text {
            objectName: "manualText"
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            visible: !KyUpdateManager.canInstall
            text: "安装包未能验证签名，不会自动安装。安装包位于：" + root.filePath
            font.pixelSize: 12
            color: KyTheme.second
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideMiddle
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            Item { Layout.fillWidth: true }
            KyDialogButton {
                objectName: "closeButton"
                visible: !KyUpdateManager.canInstall
                text: "关闭"
                onClicked: root.close()
            }
            KyDialogButton {
                objectName: "installButton"
                visible: KyUpdateManager.canInstall
                implicitWidth: 140
                text: "安装并重启应用"
                primary: true
                onClicked: KyUpdateManager.startUpdater()
            }
        }
    }
}
