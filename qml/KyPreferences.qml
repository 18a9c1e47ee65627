import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import KyPdf 1.0
import "customComponents"

// "首选项": the account page (the sign-in page while nobody is signed in) and
// the "签名" page, chosen in the list at the left. The "签名" page holds the
// signing identity and the timestamp authority, below the signature templates
// when a web service is configured.
KyScreenFitWindow {
    id: root
    objectName: "preferencesWindow"
    // The chosen entry: 0 "账户", 1 "签名".
    property int leftIndex: 0
    // Taken at creation; refreshed after a sign-in, a sign-out and an account deletion.
    property bool isLogin: KyAppSettings.isLogin()
    // Whether a web service is configured to sign in with.
    readonly property bool serviceConfigured: KyAppSettings.serviceConfigured()
    // A timestamp address refused when the window was closed: a second close drops it.
    property var refusedAtClose: null

    title: "首选项"
    designSize: Qt.size(900, 589)
    visible: true
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: KyTheme.white

    // Chooses an entry of the list at the left.
    function select(index) {
        if (index === leftIndex)
            return
        leftIndex = index
        if (index === 1 && isLogin && signPage.item && typeof signPage.item.getSignTmpls === "function")
            signPage.item.getSignTmpls(true)
    }

    function refreshLogin() {
        isLogin = KyAppSettings.isLogin()
    }

    onClosing: (close) => {
        // An address typed and the window closed at once is stored as Return
        // stores it. One that is refused keeps the window open once, its reason
        // shown; closing again leaves the stored address as it was.
        const typed = signingSettings.typedTsaAddress
        if (typed !== refusedAtClose && !signingSettings.applyTsaAddress()) {
            refusedAtClose = typed
            close.accepted = false
            select(1)
            return
        }
        if (loginPage.item && typeof loginPage.item.destroyTimer === "function")
            loginPage.item.destroyTimer()
    }

    Rectangle {
        id: navigation
        objectName: "preferencesNavigation"
        width: 192
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: KyTheme.background

        ListView {
            anchors.fill: parent
            anchors.topMargin: 16
            interactive: false
            model: ["账户", "签名"]
            delegate: Item {
                id: entry
                required property int index
                required property string modelData
                objectName: "preferencesEntry" + index
                width: ListView.view.width
                height: 50
                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    radius: 8
                    color: entry.index === root.leftIndex ? KyTheme.preferencesCurrent : KyTheme.transparent
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData
                        font.pixelSize: 14
                        color: KyTheme.title
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.select(entry.index)
                }
            }
        }
    }

    Rectangle {
        id: pages
        anchors.left: navigation.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: KyTheme.white

        // Without a configured web service there is nobody to sign in with.
        Text {
            objectName: "noServiceText"
            anchors.centerIn: parent
            visible: !root.serviceConfigured && !root.isLogin && root.leftIndex === 0
            text: "未配置网络服务，无法登录账户；文档可在本机编辑和保存"
            font.pixelSize: 14
            color: KyTheme.second
        }

        Loader {
            id: loginPage
            objectName: "loginPage"
            anchors.fill: parent
            active: root.serviceConfigured && !root.isLogin
            visible: active
            source: "KyLogin.qml"
        }
        Connections {
            target: loginPage.item
            ignoreUnknownSignals: true
            function onLoginSuccess() {
                root.refreshLogin()
            }
        }

        KyPersonInfo {
            id: personInfo
            anchors.fill: parent
            visible: root.isLogin && root.leftIndex === 0
            onLogoutBtnClicked: {
                KyAppSettings.user.clear()
                root.refreshLogin()
            }
            onDelAccountBtnClicked: {
                KyNetworkManager.deleteAccount((success, code, message, data) => {
                    if (!success) {
                        messageBox.warning("提示", message !== "" ? message : "注销账号失败")
                        return
                    }
                    KyAppSettings.user.clear()
                    root.refreshLogin()
                })
            }
        }

        Flickable {
            id: signPage
            objectName: "signPage"
            anchors.fill: parent
            visible: root.leftIndex === 1 && (root.isLogin || !root.serviceConfigured)
            clip: true
            contentWidth: width
            contentHeight: signColumn.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // The template manager's own functions, for the window's list.
            readonly property var item: templates.item

            Column {
                id: signColumn
                width: signPage.width
                Loader {
                    id: templates
                    objectName: "signTemplates"
                    width: parent.width
                    height: active ? 520 : 0
                    active: root.isLogin && root.leftIndex === 1
                    visible: active
                    source: "KySignManager.qml"
                }
                KySigningSettings {
                    id: signingSettings
                    width: parent.width
                    height: implicitHeight
                }
            }
        }
    }
}
