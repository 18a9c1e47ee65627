import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import KyPdf 1.0
import "customComponents"
import "KyFileText.js" as FileText

// Sets, changes or clears the open ("查看文件") or edit ("编辑文件") password
// of a document. An empty new password clears it; both rewrite the file.
Window {
    id: root
    required property var transientParent
    property var parent: null
    property var document: null
    property bool isCloseByCode: false

    // A message for a toast on the window that made this one.
    signal showMsg(string title, string msg)

    // The longest password the file format keeps, in UTF-8 bytes.
    readonly property int maxPasswordBytes: 127
    // The three labels share one width, so the fields line up.
    readonly property int labelWidth: 84
    readonly property bool hasOpenPassword: !!(document && document.haveOpenPWD)
    readonly property bool hasEditPassword: !!(document && document.haveEditPWD)
    readonly property bool openChoice: openRadio.checked
    // The old password is asked for exactly when it will be checked.
    readonly property bool needsOldPassword: openChoice ? hasOpenPassword : hasEditPassword

    title: "密码设置"
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: KyTheme.white
    width: 460
    minimumWidth: 460
    maximumWidth: 460
    // Fixed when the window is made.
    readonly property int fixedHeight: hasOpenPassword || hasEditPassword ? 354 : 314
    height: fixedHeight
    minimumHeight: fixedHeight
    maximumHeight: fixedHeight

    Component.onCompleted: {
        const h = fixedHeight
        minimumHeight = h
        maximumHeight = h
        height = h
    }

    function clearFields() {
        oldField.text = ""
        newField.text = ""
        repeatField.text = ""
    }

    function showOldError(text) {
        oldError.text = text
        oldError.visible = true
    }

    function showRepeatError(text, color) {
        repeatError.text = text
        repeatError.color = color
        repeatError.visible = true
    }

    function finish() {
        isCloseByCode = true
        close()
    }

    // Checks the entries in order and applies the change; refusals are shown
    // in the window, which then stays open.
    function confirm() {
        if (!document)
            return
        const open = openChoice
        if (needsOldPassword) {
            if (oldField.text === "") {
                showOldError("请输入旧密码")
                return
            }
            const accepted = open ? document.authOpenPWD(oldField.text) : document.authEditPWD(oldField.text)
            if (!accepted) {
                showOldError("密码不正确")
                return
            }
        }
        const password = newField.text
        if (password !== repeatField.text) {
            showRepeatError("2次密码输入不一致", KyTheme.error)
            return
        }
        if (password.length > 0 && password.length < 6) {
            showRepeatError("密码长度不得少于6个字符", KyTheme.warning)
            return
        }
        if (FileText.utf8Length(password) > maxPasswordBytes) {
            showRepeatError("密码长度不得超过127个字节", KyTheme.warning)
            return
        }
        if (password === "") {
            // The document refuses (and says why) rather than drop a protection
            // whose password it does not know.
            if (document.clearPWD(open ? 1 : 2) === false)
                return
            showMsg("密码设置", open ? "已清除查看文件密码。" : "已清除编辑文件密码。")
        } else {
            const done = open ? document.resetPWD(password, "") : document.resetPWD("", password)
            if (!done)
                return
            showMsg("密码设置", open ? "已设置查看文件密码。" : "已设置编辑文件密码。")
        }
        finish()
    }

    onClosing: {
        if (!isCloseByCode)
            console.debug("onClosing")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: KyTheme.white

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 24
                spacing: 0

                Text {
                    Layout.topMargin: 16
                    text: "用户需要输入密码才能进行一些操作"
                    font.pixelSize: 13
                    color: KyTheme.title
                }

                ButtonGroup { id: choice }

                KyRadioButton {
                    id: openRadio
                    objectName: "openRadio"
                    Layout.topMargin: 12
                    Layout.preferredWidth: 290
                    Layout.preferredHeight: 32
                    text: "查看文件"
                    checked: true
                    ButtonGroup.group: choice
                    onCheckedChanged: root.clearFields()
                }
                KyRadioButton {
                    id: editRadio
                    objectName: "editRadio"
                    Layout.topMargin: 8
                    Layout.preferredWidth: 290
                    Layout.preferredHeight: 32
                    text: "编辑文件"
                    ButtonGroup.group: choice
                }

                RowLayout {
                    visible: root.needsOldPassword
                    Layout.topMargin: 8
                    spacing: 0
                    Text {
                        Layout.preferredWidth: root.labelWidth
                        text: "输入旧密码"
                        font.pixelSize: 13
                        color: KyTheme.title
                    }
                    KyPasswordField {
                        id: oldField
                        objectName: "oldField"
                        Layout.leftMargin: 8
                    }
                    Text {
                        id: oldError
                        objectName: "oldError"
                        Layout.leftMargin: 4
                        visible: false
                        text: "密码不正确"
                        font.pixelSize: 13
                        color: KyTheme.error
                    }
                }

                RowLayout {
                    Layout.topMargin: 8
                    spacing: 0
                    Text {
                        Layout.preferredWidth: root.labelWidth
                        text: "输入密码"
                        font.pixelSize: 13
                        color: KyTheme.title
                    }
                    KyPasswordField {
                        id: newField
                        objectName: "newField"
                        Layout.leftMargin: 8
                    }
                }

                RowLayout {
                    Layout.topMargin: 8
                    spacing: 0
                    Text {
                        Layout.preferredWidth: root.labelWidth
                        text: "再次输入密码"
                        font.pixelSize: 13
                        color: KyTheme.title
                    }
                    KyPasswordField {
                        id: repeatField
                        objectName: "repeatField"
                        Layout.leftMargin: 8
                    }
                    Text {
                        id: repeatError
                        objectName: "repeatError"
                        Layout.leftMargin: 4
                        visible: false
                        text: "2次密码输入不一致"
                        font.pixelSize: 13
                        color: KyTheme.error
                    }
                }

                RowLayout {
                    Layout.topMargin: 12
                    spacing: 4
                    Image {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        sourceSize: Qt.size(20, 20)
                        source: "qrc:/qml/icons/info.circle.svg"
                    }
                    Text {
                        text: "设置密码为空时将清除密码"
                        font.pixelSize: 13
                        color: KyTheme.title
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 59
            color: KyTheme.white
            Rectangle {
                width: parent.width
                height: 1
                color: KyTheme.barLine
            }
            RowLayout {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                KyDialogButton {
                    objectName: "cancelButton"
                    implicitWidth: 66
                    text: "取消"
                    onClicked: root.finish()
                }
                KyDialogButton {
                    objectName: "confirmButton"
                    implicitWidth: 66
                    primary: true
                    text: "确定"
                    onClicked: root.confirm()
                }
            }
        }
    }
}
