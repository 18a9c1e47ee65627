import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0
import "customComponents"

// The sign-in page: the button opens the service's sign-in page in the web
// browser, and the page asks every few seconds whether that attempt has
// signed in, until the token comes, the attempt expires or the page is closed.
Item {
    id: root
    objectName: "kyLogin"
    implicitWidth: 800
    implicitHeight: 400

    // The random text that names the current attempt (never shown or logged).
    property string loginState: ""
    // The browser page of the current attempt.
    property string qrcode_url: ""
    // Hosted by the stand-alone login window.
    property bool isCommonLogin: false
    // How often the attempt is asked about, in milliseconds; never below one second.
    property int pollInterval: 3000
    // When the current attempt expires (milliseconds since the epoch).
    property double deadline: 0
    // What the page tells the user about the attempt.
    property string statusText: KyAppSettings.serviceConfigured() ? "" : "未配置服务"
    readonly property bool serviceReady: KyAppSettings.serviceConfigured()
    property bool pollInFlight: false
    property bool ended: false

    signal loginSuccess()

    // Stops polling for good: the hosting window closes.
    function destroyTimer() {
        ended = true
        pollTimer.stop()
    }

    function startLogin() {
        if (ended)
            return
        pollTimer.stop()
        if (!KyAppSettings.serviceConfigured()) {
            statusText = "未配置服务"
            return
        }
        const attempt = KyNetworkManager.newLoginState()
        loginState = attempt
        statusText = ""
        KyNetworkManager.getWechatLoginInfo(attempt, function (success, code, msg, data) {
            if (!root || root.ended || attempt !== root.loginState)
                return
            if (!success) {
                root.statusText = "无法连接登录服务，请稍后再试"
                return
            }
            const address = KyNetworkManager.loginPageAddress(attempt, data)
            if (address === "") {
                root.statusText = "未配置服务"
                return
            }
            root.qrcode_url = address
            const minutes = Number(data.expireMin)
            root.deadline = Date.now() + (minutes > 0 ? Math.min(minutes, 60) : 10) * 60000
            Qt.openUrlExternally(address)
            root.statusText = "请在浏览器中完成登录"
            pollTimer.restart()
        })
    }

    function poll() {
        if (pollInFlight)
            return
        if (Date.now() > deadline) {
            pollTimer.stop()
            statusText = "登录已过期，请重新登录"
            return
        }
        const attempt = loginState
        pollInFlight = true
        KyNetworkManager.getWechatLoginResult(attempt, function (success, code, msg, data) {
            if (!root)
                return
            root.pollInFlight = false
            if (root.ended || !pollTimer.running || attempt !== root.loginState)
                return
            if (success && data.success === true && data.token) {
                pollTimer.stop()
                KyAppSettings.user.token = data.token
                KyAppSettings.user.save()
                KyAppSettings.getUserInfo()
                root.statusText = ""
                root.loginSuccess()
            } else if (!success && code === 1012) {
                pollTimer.stop()
                root.statusText = "登录已过期，请重新登录"
            }
        })
    }

    Timer {
        id: pollTimer
        objectName: "pollTimer"
        interval: Math.max(1000, root.pollInterval)
        repeat: true
        onTriggered: root.poll()
    }

    Component.onDestruction: destroyTimer()

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 72
            Layout.preferredHeight: 72
            source: "qrc:/qml/icons/logo.svg"
            sourceSize: Qt.size(72, 72)
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "登录或创建账号"
            font.pixelSize: 22
            font.weight: Font.Medium
            color: KyTheme.title
        }
        Button {
            id: loginButton
            objectName: "loginButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 280
            Layout.preferredHeight: 40
            enabled: root.serviceReady
            text: "使用浏览器登录"
            onClicked: root.startLogin()
            background: Rectangle {
                radius: 4
                color: !loginButton.enabled ? KyTheme.brandDisable
                                            : loginButton.pressed ? KyTheme.brandClick : KyTheme.brandColor
            }
            contentItem: Text {
                text: loginButton.text
                font.pixelSize: 15
                color: KyTheme.white
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Text {
            objectName: "statusText"
            Layout.alignment: Qt.AlignHCenter
            visible: text !== ""
            text: root.statusText
            font.pixelSize: 13
            color: root.serviceReady ? KyTheme.second : KyTheme.error
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            KyCheckBox {
                id: agree
                text: ""
                checked: true
                implicitHeight: 18
                implicitWidth: 18
            }
            Text {
                text: "您已阅读并同意<a href=\"service\">服务协议、</a><a href=\"privacy\">隐私政策</a>。"
                textFormat: Text.StyledText
                linkColor: KyTheme.brandColor
                font.pixelSize: 12
                color: KyTheme.second
                onLinkActivated: function (link) {
                    const base = KyNetworkManager.staticBaseUrl()
                    if (base !== "")
                        Qt.openUrlExternally(base + "/varnel/docs/" + (link === "service" ? "service-agreement.pdf"
                                                                                          : "privacy-policy.pdf"))
                }
            }
        }
    }
}
