import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0
import "customComponents"

// The signing part of the preferences' "签名" page: the identity that signs
// ("签名证书") and the timestamp authority ("时间戳服务器"). What is typed or
// chosen is checked by KySigningPreferences before anything is stored.
Item {
    id: root
    objectName: "signingSettings"
    implicitWidth: 660
    implicitHeight: column.implicitHeight + 32

    // The file chosen in the file dialog, waiting for its password.
    property string pendingFile: ""
    property string identityMessage: ""
    property bool identityMessageIsError: false
    property string tsaMessage: ""
    property bool tsaMessageIsError: false
    // The timestamp authority's address as it stands in its field.
    readonly property alias typedTsaAddress: addressField.text
    // The box that asks a chosen file's password.
    readonly property alias passwordDialog: passwordDialog

    KySigningPreferences {
        id: prefs
        onTsaTestFinished: (ok, message) => {
            root.tsaMessage = message
            root.tsaMessageIsError = !ok
        }
    }

    function chooseIdentityFile() {
        const chosen = KyFileHelper.getOpenFileName("选择证书文件", "证书文件 (*.p12 *.pfx)")
        if (chosen === "")
            return
        pendingFile = chosen
        passwordDialog.open()
    }

    function takeIdentity(password) {
        const refusal = prefs.useIdentityFile(pendingFile, password)
        if (refusal !== "") {
            passwordDialog.errorText = refusal
            return false
        }
        pendingFile = ""
        identityMessage = "已使用所选证书签名"
        identityMessageIsError = false
        return true
    }

    function useGenerated() {
        prefs.useGeneratedIdentity()
        identityMessage = "已改用自动生成的证书"
        identityMessageIsError = false
    }

    // Stores the typed address; false (with the reason shown) when refused.
    function applyTsaAddress() {
        if (addressField.text.trim() === prefs.tsaAddress)
            return true
        const refusal = prefs.setTsaAddress(addressField.text)
        tsaMessage = refusal !== "" ? refusal
                                    : (addressField.text.trim() === "" ? "已清除时间戳服务器，签名将不含可信时间"
                                                                       : "已保存时间戳服务器地址")
        tsaMessageIsError = refusal !== ""
        return refusal === ""
    }

    function testTsa() {
        if (!applyTsaAddress())
            return
        tsaMessage = "正在连接时间戳服务器..."
        tsaMessageIsError = false
        prefs.testTsa("")
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 16
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        spacing: 8

        Text {
            text: "签名证书"
            font.pixelSize: 16
            font.bold: true
            color: KyTheme.title
        }
        KyInfoRow {
            objectName: "identityName"
            Layout.fillWidth: true
            // The row's own inset lines its texts up with the titles.
            Layout.leftMargin: -16
            Layout.rightMargin: -16
            title: "使用者"
            // Plain brackets: a Latin organisation in full-width ones reads "( Org )".
            subTitle: prefs.commonName + (prefs.organisation !== "" ? " (" + prefs.organisation + ")" : "")
        }
        KyInfoRow {
            objectName: "identityIssuer"
            Layout.fillWidth: true
            // The row's own inset lines its texts up with the titles.
            Layout.leftMargin: -16
            Layout.rightMargin: -16
            title: "颁发者"
            subTitle: prefs.issuer
        }
        KyInfoRow {
            objectName: "identityValidity"
            Layout.fillWidth: true
            // The row's own inset lines its texts up with the titles.
            Layout.leftMargin: -16
            Layout.rightMargin: -16
            title: "有效期"
            subTitle: prefs.validFrom !== "" ? prefs.validFrom + " 至 " + prefs.validTo : ""
        }
        KyInfoRow {
            objectName: "identityKind"
            Layout.fillWidth: true
            // The row's own inset lines its texts up with the titles.
            Layout.leftMargin: -16
            Layout.rightMargin: -16
            title: "证书来源"
            subTitle: prefs.generated ? "自动生成的证书" : prefs.identityFile.split("/").pop()
            isLight: true
        }
        Text {
            objectName: "identityError"
            Layout.fillWidth: true
            visible: prefs.identityError !== ""
            text: prefs.identityError
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: KyTheme.error
        }
        RowLayout {
            spacing: 12
            KyDialogButton {
                objectName: "chooseIdentityButton"
                implicitWidth: 140
                text: "选择证书文件..."
                primary: true
                onClicked: root.chooseIdentityFile()
            }
            KyDialogButton {
                objectName: "useGeneratedButton"
                implicitWidth: 160
                text: "使用自动生成的证书"
                enabled: !prefs.generated
                onClicked: root.useGenerated()
            }
        }
        Text {
            objectName: "identityMessage"
            Layout.fillWidth: true
            visible: text !== ""
            text: root.identityMessage
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: root.identityMessageIsError ? KyTheme.error : KyTheme.success
        }

        Text {
            Layout.topMargin: 16
            text: "时间戳服务器"
            font.pixelSize: 16
            font.bold: true
            color: KyTheme.title
        }
        Text {
            Layout.fillWidth: true
            text: "时间戳由可信的时间戳服务器签发，证明签名的时间。未设置时签名只含本机时间。"
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: KyTheme.second
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            KyTextField {
                id: addressField
                objectName: "tsaAddressField"
                Layout.fillWidth: true
                implicitHeight: 32
                font.pixelSize: 13
                placeholderText: "http://主机[:端口]/路径"
                text: prefs.tsaAddress
                // Return, a click elsewhere or Tab stores what was typed.
                onEditingFinished: root.applyTsaAddress()
            }
            KyDialogButton {
                objectName: "tsaTestButton"
                implicitWidth: 72
                text: prefs.testing ? "测试中" : "测试"
                enabled: !prefs.testing
                onClicked: root.testTsa()
            }
        }
        Text {
            objectName: "tsaMessage"
            Layout.fillWidth: true
            visible: text !== ""
            text: root.tsaMessage
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: root.tsaMessageIsError ? KyTheme.error : KyTheme.success
        }
    }

    // Asks the chosen file's password; a refused one keeps the box open with the reason.
    Popup {
        id: passwordDialog
        objectName: "identityPasswordDialog"
        property string errorText: ""
        x: (root.width - width) / 2
        y: 96
        width: 380
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: 20
        onOpened: {
            errorText = ""
            passwordField.text = ""
            passwordField.forceActiveFocus()
        }
        onClosed: passwordField.text = ""

        function confirm() {
            if (root.takeIdentity(passwordField.text))
                close()
            else
                passwordField.selectAll()
        }

        background: Rectangle {
            color: KyTheme.white
            radius: 4
            border.color: KyTheme.border
        }
        contentItem: ColumnLayout {
            spacing: 12
            Text {
                text: "输入证书密码"
                font.pixelSize: 16
                font.bold: true
                color: KyTheme.title
            }
            Text {
                Layout.fillWidth: true
                text: root.pendingFile
                elide: Text.ElideMiddle
                font.pixelSize: 13
                color: KyTheme.second
            }
            KyPasswordField {
                id: passwordField
                objectName: "identityPasswordField"
                Layout.fillWidth: true
                onAccepted: passwordDialog.confirm()
            }
            Text {
                objectName: "identityPasswordError"
                Layout.fillWidth: true
                visible: text !== ""
                text: passwordDialog.errorText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: KyTheme.error
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 12
                KyDialogButton {
                    objectName: "identityPasswordCancel"
                    text: "取消"
                    onClicked: passwordDialog.close()
                }
                KyDialogButton {
                    objectName: "identityPasswordOk"
                    text: "确定"
                    primary: true
                    onClicked: passwordDialog.confirm()
                }
            }
        }
    }
}
