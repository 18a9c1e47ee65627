import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0

// A small modal box that asks for one line of text (a password, a new name).
// Confirming emits confirmBtnClicked only when the text differs from csText
// (or csText is empty); either way the input is cleared and the box closes.
Dialog {
    id: root
    property string csTitle: ""
    property string csSubTitle: ""
    property string csText: ""
    property string csPlaceholderText: ""
    property var data: null
    property bool isPassword: false
    property alias text: input.text

    signal confirmBtnClicked(string text)
    signal cancelBtnClicked()

    modal: true
    anchors.centerIn: parent
    width: 268
    height: csSubTitle !== "" ? 195 : 165
    padding: 0
    closePolicy: Popup.CloseOnEscape

    // Set by the buttons; a box closed any other way (Escape) is a cancel.
    property bool answered: false

    onAboutToShow: {
        answered = false
        input.text = csText
        input.forceActiveFocus()
    }
    onClosed: {
        if (!answered) {
            answered = true
            input.text = ""
            cancelBtnClicked()
        }
    }

    function confirm() {
        const typed = input.text
        answered = true
        input.text = ""
        if (csText === "" || typed !== csText)
            confirmBtnClicked(typed)
        close()
    }

    function cancel() {
        answered = true
        input.text = ""
        cancelBtnClicked()
        close()
    }

    background: Rectangle {
        color: KyTheme.white
        radius: 12
        border.color: KyTheme.border
    }

    contentItem: ColumnLayout {
        spacing: 12

        Text {
            Layout.topMargin: 16
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.csTitle
            font.bold: true
            font.pixelSize: 16
            color: KyTheme.title
        }
        Text {
            visible: root.csSubTitle !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            text: root.csSubTitle
            font.pixelSize: 14
            color: KyTheme.title
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        TextField {
            id: input
            objectName: "inputField"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.minimumHeight: 40
            placeholderText: root.csPlaceholderText
            placeholderTextColor: KyTheme.disable
            color: KyTheme.title
            echoMode: root.isPassword ? TextInput.Password : TextInput.Normal
            inputMethodHints: root.isPassword ? Qt.ImhHiddenText | Qt.ImhSensitiveData : Qt.ImhNone
            focus: true
            background: Rectangle {
                radius: 2
                border.width: 1
                border.color: input.activeFocus ? KyTheme.brandColor : KyTheme.border
            }
            onAccepted: root.confirm()
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            spacing: 10
            Item { Layout.fillWidth: true }
            KyDialogButton {
                objectName: "cancelButton"
                text: "取消"
                onClicked: root.cancel()
            }
            KyDialogButton {
                objectName: "confirmButton"
                text: "确定"
                primary: true
                onClicked: root.confirm()
            }
        }
    }
}
