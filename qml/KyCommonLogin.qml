import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import KyPdf 1.0
import "customComponents"

// The stand-alone sign-in window, for actions that need an account: the
// sign-in page while signed out, "登录成功" once signed in; "下一步" goes on.
Window {
    id: root
    objectName: "kyCommonLogin"
    title: "登录"
    width: 800
    height: 472
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    color: KyTheme.white

    property bool signedIn: KyAppSettings.isLogin()

    signal loginSuccess()

    onClosing: loginView.destroyTimer()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            KyLogin {
                id: loginView
                anchors.fill: parent
                visible: !root.signedIn
                isCommonLogin: true
                onLoginSuccess: root.signedIn = KyAppSettings.isLogin()
            }
            Column {
                anchors.centerIn: parent
                visible: root.signedIn
                spacing: 16
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64
                    source: "qrc:/qml/icons/toast_success.svg"
                    sourceSize: Qt.size(64, 64)
                }
                Text {
                    objectName: "successText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "登录成功"
                    font.pixelSize: 20
                    color: KyTheme.title
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: KyTheme.dividers
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            Layout.rightMargin: 24
            spacing: 16
            Item { Layout.fillWidth: true }
            KyDialogButton {
                objectName: "cancelButton"
                text: "取消"
                onClicked: root.close()
            }
            KyDialogButton {
                objectName: "nextButton"
                text: "下一步"
                primary: true
                enabled: root.signedIn
                opacity: enabled ? 1 : 0.5
                onClicked: {
                    root.close()
                    root.loginSuccess()
                }
            }
        }
    }
}
